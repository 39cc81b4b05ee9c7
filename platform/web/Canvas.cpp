#include "platform/web/Canvas.h"

#include <algorithm>
#include <cmath>

#include <emscripten/html5.h>

#include "platform/web/Page.h"

namespace platform::web {

std::unique_ptr<Canvas> Canvas::Create(const CanvasOptions& options) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.antialias = options.antialias ? EM_TRUE : EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_LOW_POWER;
  // The canvas gets its drawable size first, so the context's buffers are made once at that size
  // (a context made at the default 300x150 and resized makes them again: tens of milliseconds
  // of a phone's start). The page may have made the context already, with these attributes and
  // at this size, while the game was being compiled (page.js): the size it has is not set again,
  // since setting a canvas's size, even to the one it has, makes its buffers again.
  std::unique_ptr<Canvas> canvas(new Canvas(options));
  int width = 0, height = 0;
  if (emscripten_get_canvas_element_size(kSelector, &width, &height) == EMSCRIPTEN_RESULT_SUCCESS) {
    canvas->_drawable = {width, height};
  }
  canvas->Refresh();
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kSelector, &attributes);
  if (context <= 0) return nullptr;
  emscripten_webgl_make_context_current(context);
  return canvas;
}

void Canvas::Refresh() {
  const PageGeometry& page = CurrentPageGeometry();
  const double cssW = page.cssWidth, cssH = page.cssHeight;
  const float cap = _saver ? std::min(_options.maxPixelRatio, kSaverPixelRatio) : _options.maxPixelRatio;
  const double ratio = std::min(DevicePixelRatio(), static_cast<double>(cap));
  const glm::ivec2 want(std::max(1, static_cast<int>(std::lround(cssW * ratio))),
                        std::max(1, static_cast<int>(std::lround(cssH * ratio))));
  if (want != _drawable) {
    emscripten_set_canvas_element_size(kSelector, want.x, want.y);
    _drawable = want;
  }
  _cssSize = {static_cast<float>(cssW), static_cast<float>(cssH)};
  const float toPixels = cssW > 0.0 ? static_cast<float>(_drawable.x / cssW) : 1.0f;
  _safeArea = glm::vec4(static_cast<float>(page.insets[0]), static_cast<float>(page.insets[1]),
                        static_cast<float>(page.insets[2]), static_cast<float>(page.insets[3])) *
              toPixels;
}

engine::Screen Canvas::Screen() const {
  engine::Screen screen;
  screen.width = static_cast<float>(_drawable.x);
  screen.height = static_cast<float>(_drawable.y);
  ApplySafeArea(screen);
  return screen;
}

void Canvas::ApplySafeArea(engine::Screen& screen) const {
  screen.safeTop = _safeArea.x;
  screen.safeRight = _safeArea.y;
  screen.safeBottom = _safeArea.z;
  screen.safeLeft = _safeArea.w;
}

}  // namespace platform::web
