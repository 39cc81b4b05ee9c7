#pragma once

#include <functional>
#include <string>

#include "engine/platform/SaveExchange.h"

namespace platform::sdl {

/// Save codes through the desktop's clipboard: an export puts the code there and says so in a
/// message box, an import reads the code from it; a refusal is shown in a message box. The
/// reload is left to the app (`onReload`, then `TakeReload`): it must drop the running town
/// without saving and load the store again. The save lives in a folder of the player's, which
/// nothing clears: the settings panel names it and calls it protected.
class ClipboardSaveExchange final : public engine::SaveExchange {
 public:
  /// The save folder, as the panel names it.
  std::string saveFolder;

  engine::SaveSafety Safety() const override;
  void OfferExport(const std::string& code) override;
  void RequestImport(std::function<void(const std::string& code)> done) override;
  void RefuseImport(const std::string& message) override;
  void RequestReload() override;

  /// Whether a reload was asked for since the last call.
  bool TakeReload();
  /// Runs when a reload is asked for (the app ends its frame loop).
  std::function<void()> onReload;

 private:
  bool _reload = false;
};

}  // namespace platform::sdl
