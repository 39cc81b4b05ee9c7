#include "platform/web/WebSaveExchange.h"

#include <emscripten.h>

namespace {

platform::web::WebSaveExchange* gExchange = nullptr;

EM_JS(void, town_offer_export, (const char* code), { TownPage.offerExport(UTF8ToString(code)); });
EM_JS(void, town_request_import, (), { TownPage.requestImport(); });
EM_JS(void, town_refuse_import, (const char* message), { TownPage.refuseImport(UTF8ToString(message)); });
EM_JS(void, town_reload, (), { TownPage.reload(); });
EM_JS(void, town_reload_when_stored, (), { TownPage.reloadWhenStored(); });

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
  if (gExchange == this) gExchange = nullptr;
}

void WebSaveExchange::OfferExport(const std::string& code) { town_offer_export(code.c_str()); }

void WebSaveExchange::RequestImport(std::function<void(const std::string& code)> done) {
  _done = std::move(done);
  _hasCode = false;
  town_request_import();
}

void WebSaveExchange::RefuseImport(const std::string& message) { town_refuse_import(message.c_str()); }

void WebSaveExchange::RequestReload() {
  if (!beforeReload || beforeReload()) {
    town_reload();
  } else {
    town_reload_when_stored();
  }
}

void WebSaveExchange::RetryReload() { RequestReload(); }

void WebSaveExchange::Receive(std::string code) {
  _code = std::move(code);
  _hasCode = true;
}

void WebSaveExchange::DeliverPending() {
  if (!_hasCode || !_done) return;
  _hasCode = false;
  // The callback may ask for another import (after a refusal the box stays open).
  auto done = _done;
  done(_code);
}

}  // namespace platform::web
