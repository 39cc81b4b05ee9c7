#include "platform/web/Page.h"

#include <emscripten.h>

namespace {

EM_JS(void, town_page_message, (const char* kind, const char* text), {
  TownPage.message(UTF8ToString(kind), UTF8ToString(text));
});

}  // namespace

namespace platform::web {

void ShowPageMessage(const std::string& kind, const std::string& text) { town_page_message(kind.c_str(), text.c_str()); }

}  // namespace platform::web
