#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "engine/platform/SaveExchange.h"

namespace platform {

/// Save codes through files, for headless runs and tests: an export writes the code to
/// `exportFile` whole or not at all (a temporary file beside it, every write checked, synced and
/// renamed over it; a link is followed to the real file; a folder, pipe or device is refused), an
/// import reads `importFile` at once. A refusal or failure is kept for the driver to report; a
/// reload is only noted, for the driver to act on.
class FileSaveExchange final : public engine::SaveExchange {
 public:
  FileSaveExchange(std::filesystem::path exportFile, std::filesystem::path importFile)
      : _exportFile(std::move(exportFile)), _importFile(std::move(importFile)) {}

  void OfferExport(const std::string& code) override;
  void RequestImport(std::function<void(const std::string& code)> done) override;
  void RefuseImport(const std::string& message) override;
  void RequestReload() override { _reloadRequested = true; }

  bool ReloadRequested() const { return _reloadRequested; }
  /// Whether a reload was asked for since the last call (and forgets it).
  bool TakeReload() { return std::exchange(_reloadRequested, false); }
  /// Why the last import (or its undo) was refused, or why a file could not be used; empty when
  /// all went well.
  const std::string& Error() const { return _error; }

 private:
  std::filesystem::path _exportFile;
  std::filesystem::path _importFile;
  bool _reloadRequested = false;
  std::string _error;
};

}  // namespace platform
