#pragma once

#include <memory>
#include <string>

#include "platform/sdl/Window.h"

namespace testing_window {

/// One hidden 270x480 window with its GL context for the whole test binary; null when this
/// machine has no OpenGL ES 3.0 (the tests that need it skip).
inline platform::sdl::Window* SharedWindow() {
  static std::string error;
  static std::unique_ptr<platform::sdl::Window> window = [] {
    platform::sdl::WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    o.size = {270, 480};
    return platform::sdl::Window::Create(o, error);
  }();
  return window.get();
}

}  // namespace testing_window
