#pragma once

#include <functional>
#include <string>

#include "engine/platform/SaveExchange.h"

namespace platform::web {

/// Save codes through an overlay on the page: export shows the code in a box with a copy
/// button; import shows an empty box to paste into, and the code entered reaches the game at
/// the start of the next frame. A refused code is shown in the same box with the reason. The
/// reload closes the store to writes (the running town must not save over the imported
/// records) and reloads the page.
class WebSaveExchange final : public engine::SaveExchange {
 public:
  /// `beforeReload` runs once before the page reloads (the app stops its frames and store).
  explicit WebSaveExchange(std::function<void()> beforeReload);
  ~WebSaveExchange() override;

  void OfferExport(const std::string& code) override;
  void RequestImport(std::function<void(const std::string& code)> done) override;
  void RefuseImport(const std::string& message) override;
  void RequestReload() override;

  /// Runs the import callback with a code the page has handed over (the frame thread's turn).
  void DeliverPending();
  /// The page's overlay handed over `code` (called from JavaScript through `town_import_code`).
  void Receive(std::string code);

 private:
  std::function<void()> _beforeReload;
  std::function<void(const std::string&)> _done;
  bool _hasCode = false;
  std::string _code;
};

}  // namespace platform::web
