#include "platform/sdl/Window.h"

#include <algorithm>
#include <cstdlib>

#include <SDL.h>

namespace platform::sdl {

namespace {

/// Points SDL's video at the drivers worth trying here, in SDL's own order: those that show
/// windows, then the off-screen one when it may be used (an SDL_VIDEODRIVER in the environment
/// wins over this). Wayland only where its socket can be found: without XDG_RUNTIME_DIR its
/// library prints an error of its own before it fails.
void ChooseVideoDrivers(Offscreen offscreen) {
  std::string drivers;
  if (offscreen == Offscreen::kAlways) {
    drivers = "offscreen";
  } else {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandReachable = (runtimeDir != nullptr && *runtimeDir != '\0') || (wayland != nullptr && *wayland == '/');
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
      if (name == "wayland" && !waylandReachable) continue;
      drivers += (drivers.empty() ? "" : ",") + name;
    }
    if (offscreen == Offscreen::kFallback) drivers += (drivers.empty() ? "" : ",") + std::string("offscreen");
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

/// Where the display was looked for, for the message when none was found.
std::string DisplayTried() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string tried;
  if (display != nullptr && *display != '\0') tried += std::string("DISPLAY=") + display;
  if (wayland != nullptr && *wayland != '\0') tried += (tried.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
  return tried.empty() ? "DISPLAY and WAYLAND_DISPLAY are unset" : tried + " cannot be reached";
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string& error, bool* noDisplay) {
  // The game sees one pointer: touches do not also arrive as mouse clicks and mouse clicks not
  // as touches (the pointer input filters them anyway).
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  ChooseVideoDrivers(options.offscreen);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = options.offscreen == Offscreen::kNever ? "no display to open the window on (" + DisplayTried() + ")"
                                                   : std::string("cannot start SDL video: ") + SDL_GetError();
    if (noDisplay != nullptr) *noDisplay = true;
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  w->_resizable = options.resizable;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  w->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.size.x,
                                options.size.y, flags);
  if (w->_window == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  w->_context = SDL_GL_CreateContext(w->_window);
  if (w->_context == nullptr) {
    error = std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
    return nullptr;
  }
  int major = 0, minor = 0, profile = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  if (profile != SDL_GL_CONTEXT_PROFILE_ES || major < 3) {
    error = "cannot create an OpenGL ES 3.0 context: got version " + std::to_string(major) + "." +
            std::to_string(minor) + (profile == SDL_GL_CONTEXT_PROFILE_ES ? " ES" : "");
    return nullptr;
  }
  if (options.vsync) {
    // Adaptive sync first, then plain vsync.
    w->_vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  return w;
}

Window::~Window() {
  // The context goes before its window, and video last, because both depend on it. The null checks
  // cover a `Create` that stopped halfway.
  if (_context != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
  if (_window != nullptr) SDL_DestroyWindow(_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(_window, &w, &h);
  return {w, h};
}

glm::ivec2 Window::PointSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(_window, &w, &h);
  return {w, h};
}

void Window::KeepUpright() {
  if (!_resizable) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(_window, &w, &h);
  const int widest = std::max(1, h * 3 / 4);
  SDL_SetWindowMaximumSize(_window, widest, 16384);
  if (w > widest) SDL_SetWindowSize(_window, widest, h);
}

void Window::Swap() { SDL_GL_SwapWindow(_window); }

std::string Window::DriverName() const {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr ? name : "";
}

bool ShowMessage(const std::string& title, const std::string& text) {
  // The box needs SDL's video; without a window yet it is started for the box alone.
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (started) ChooseVideoDrivers(Offscreen::kNever);
  if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Some boxes draw one line however long: lines of at most 60 characters, broken at spaces.
  std::string wrapped;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    if (end - lineStart > 60 && i > lineStart) {
      wrapped.back() = '\n';
      lineStart = wrapped.size();
    }
    wrapped.append(text, i, end - i);
    if (end < text.size()) wrapped += ' ';
    i = end + 1;
  }
  const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), wrapped.c_str(), nullptr) == 0;
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

}  // namespace platform::sdl
