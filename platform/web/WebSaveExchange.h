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
///
/// The save's safety is the page's to know (page.js): whether the browser promised to keep its
/// storage (`navigator.storage.persisted`, asked for with `persist` once, inside a tap, the answer
/// remembered in localStorage), whether the game runs installed (standalone or full screen; an
/// iPhone's home-screen app, which WebKit does not clear), whether the browser offered to
/// install it (`beforeinstallprompt`) or an iPhone's Share menu is the way, and whether the share
/// sheet takes files. Files go out as a download or through `navigator.share`, and come in
/// through the page's file input, their text handed over as a pasted code is.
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
  engine::SaveSafety Safety() const override;
  void KeepSave() override;
  void OfferExportFile(const std::string& code, bool share) override;
  void RequestImportFile(std::function<void(const std::string& code)> done) override;
  void Install() override;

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
