/*
 * Carries save codes and page requests between the game and the page's `TownPage` object. Outgoing
 * calls go straight to JavaScript, while the page comes back in through the exported C functions,
 * which find the live exchange through `gExchange`. A code from the page is only stored by
 * `Receive`; the game's callback runs later, when `DeliverPending` is called, so game code never
 * runs inside the page's own call.
 */
#include "platform/web/WebSaveExchange.h"

#include <emscripten.h>

namespace {

// Null before an exchange is constructed and after the registered one is destroyed; a call from
// the page then does nothing.
platform::web::WebSaveExchange* gExchange = nullptr;

EM_JS(void, town_offer_export, (const char* code), { TownPage.offerExport(UTF8ToString(code)); });
EM_JS(void, town_request_import, (), { TownPage.requestImport(); });
EM_JS(void, town_refuse_import, (const char* message), { TownPage.refuseImport(UTF8ToString(message)); });
EM_JS(void, town_reload, (), { TownPage.reload(); });
EM_JS(void, town_reload_when_stored, (), { TownPage.reloadWhenStored(); });
EM_JS(int, town_save_safety, (), { return TownPage.saveSafety(); });
EM_JS(void, town_keep_save, (), { TownPage.keepSave(); });
EM_JS(void, town_export_file, (const char* code, int share), { TownPage.exportFile(UTF8ToString(code), share !== 0); });
EM_JS(void, town_request_import_file, (), { TownPage.requestImportFile(); });
EM_JS(void, town_install, (), { TownPage.install(); });

// The page's answer to `saveSafety`, one bit each.
constexpr int kKnown = 1, kSafe = 2, kInstalled = 4, kCanInstall = 8, kInstallSteps = 16, kFiles = 32, kShareFiles = 64;

}  // namespace

extern "C" {
/// The page's import box was submitted.
EMSCRIPTEN_KEEPALIVE void town_import_code(const char* code) {
  if (gExchange != nullptr) gExchange->Receive(code);
}
EMSCRIPTEN_KEEPALIVE void town_retry_reload() {
  if (gExchange != nullptr) gExchange->RetryReload();
}
}

namespace platform::web {

WebSaveExchange::WebSaveExchange() { gExchange = this; }

WebSaveExchange::~WebSaveExchange() {
  // An exchange constructed later may have taken the pointer over, and destroying the older one
  // must not unregister it.
  if (gExchange == this) gExchange = nullptr;
}

void WebSaveExchange::OfferExport(const std::string& code) { town_offer_export(code.c_str()); }

void WebSaveExchange::RequestImport(std::function<void(const std::string& code)> done) {
  _done = std::move(done);
  // Drops a code still waiting from an earlier request, which would otherwise go to the new
  // callback.
  _hasCode = false;
  town_request_import();
}

void WebSaveExchange::RefuseImport(const std::string& message) { town_refuse_import(message.c_str()); }

void WebSaveExchange::RequestReload() {
  // With no hook set the reload goes ahead at once. The hook runs again on each `RetryReload`, so
  // it must bear being called repeatedly.
  if (!beforeReload || beforeReload()) {
    town_reload();
  } else {
    town_reload_when_stored();
  }
}

void WebSaveExchange::RetryReload() { RequestReload(); }

engine::SaveSafety WebSaveExchange::Safety() const {
  // An answer of 7 is 1 + 2 + 4: known, safe and installed, with the other flags false and `where`
  // naming the installed app.
  const int bits = town_save_safety();
  engine::SaveSafety s;
  s.known = (bits & kKnown) != 0;
  s.safe = (bits & kSafe) != 0;
  s.installed = (bits & kInstalled) != 0;
  s.canInstall = (bits & kCanInstall) != 0;
  s.installSteps = (bits & kInstallSteps) != 0;
  s.files = (bits & kFiles) != 0;
  s.shareFiles = (bits & kShareFiles) != 0;
  s.where = s.installed ? "Saved in the installed app" : "Saved in this browser";
  return s;
}

void WebSaveExchange::KeepSave() { town_keep_save(); }

void WebSaveExchange::OfferExportFile(const std::string& code, bool share) {
  town_export_file(code.c_str(), share ? 1 : 0);
}

void WebSaveExchange::RequestImportFile(std::function<void(const std::string& code)> done) {
  // Both kinds of import share this one callback, so the latest request replaces the one before
  // it.
  _done = std::move(done);
  _hasCode = false;
  town_request_import_file();
}

void WebSaveExchange::Install() { town_install(); }

void WebSaveExchange::Receive(std::string code) {
  // A second code arriving before delivery replaces the first.
  _code = std::move(code);
  _hasCode = true;
}

void WebSaveExchange::DeliverPending() {
  // A code that arrives before any request stays stored, until the next request discards it.
  if (!_hasCode || !_done) return;
  _hasCode = false;
  // The callback may ask for another import (after a refusal the box stays open).
  auto done = _done;
  // Calling the copy keeps the running function alive if it replaces `_done`. `_done` itself stays
  // set, so a corrected code reaches the same callback without a new request.
  done(_code);
}

}  // namespace platform::web
