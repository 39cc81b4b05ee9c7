#pragma once

#include <emscripten/html5.h>

#include "engine/platform/WallClock.h"

namespace platform::web {

/// The browser's wall clock: `Date.now()` (what a test sets through the page's clock).
class WebClock final : public engine::WallClock {
 public:
  double NowUtc() const override { return emscripten_date_now() / 1000.0; }
};

}  // namespace platform::web
