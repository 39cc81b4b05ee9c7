#include "platform/web/Page.h"

#include <emscripten.h>

namespace {

EM_JS(void, town_page_message, (const char* kind, const char* text), {
  TownPage.message(UTF8ToString(kind), UTF8ToString(text));
});

EM_JS(double, town_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });
// The page measures the geometry into the seven doubles at `at` now and whenever it changes.
EM_JS(void, town_page_watch_geometry, (platform::web::PageGeometry* at), { TownPage.watchGeometry(at); });

// Written by the page between frames (the address goes out to it, so no read is assumed away).
platform::web::PageGeometry gGeometry;
bool gWatched = false;

static_assert(sizeof(platform::web::PageGeometry) == 7 * sizeof(double), "the page writes seven doubles");

}  // namespace

namespace platform::web {

void ShowPageMessage(const std::string& kind, const std::string& text) { town_page_message(kind.c_str(), text.c_str()); }

const PageGeometry& CurrentPageGeometry() {
  if (!gWatched) {
    gWatched = true;
    town_page_watch_geometry(&gGeometry);
  }
  return gGeometry;
}

double DevicePixelRatio() { return town_device_pixel_ratio(); }

}  // namespace platform::web
