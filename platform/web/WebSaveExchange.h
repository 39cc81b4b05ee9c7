#pragma once

#include <functional>
#include <string>

#include "engine/platform/SaveExchange.h"

namespace platform::web {

/// Save codes through an overlay on the page: export shows the code in a box with a copy
/// button; import shows an empty box to paste into, and the code entered reaches the game at
/// the start of the next frame (the frame loop delivers it). A refused code is shown in the same
/// box with the reason. The reload closes the store to writes (the running town must not save
/// over the imported records) and reloads the page.
class WebSaveExchange final : public engine::SaveExchange {
 public:
  WebSaveExchange();
  ~WebSaveExchange() override;

  /// Runs before the page reloads: the frame loop stops its frames for good and commits; it
  /// returns false while the browser refuses the write, and the page then asks again every
  /// half second (the imported records must be stored before the page goes).
  std::function<bool()> beforeReload;

  void OfferExport(const std::string& code) override;
  void RequestImport(std::function<void(const std::string& code)> done) override;
  void RefuseImport(const std::string& message) override;
  void RequestReload() override;

  /// Runs the import callback with a code the page has handed over (the frame thread's turn).
  void DeliverPending();
  /// The page's overlay handed over `code` (called from JavaScript through `town_import_code`).
  void Receive(std::string code);
  /// The page asks again whether the records are stored; reloads once they are.
  void RetryReload();

 private:
  std::function<void(const std::string&)> _done;
  bool _hasCode = false;
  std::string _code;
};

}  // namespace platform::web
