#pragma once

#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct SDL_Window;

namespace platform::sdl {

/// Whether a window may be drawn off screen (SDL's "offscreen" driver, no display needed).
enum class Offscreen {
  /// On a display when there is one, else off screen (tests and benchmarks).
  kFallback,
  /// Only on a display: without one `Window::Create` fails and says there is none.
  kNever,
  /// Always off screen, even with a display.
  kAlways,
};

struct WindowOptions {
  std::string title = "Tiny Town";
  /// Window size in screen points (the drawable may have more pixels on a high-DPI display).
  glm::ivec2 size{540, 960};
  bool resizable = true;
  bool hidden = false;
  bool vsync = true;
  Offscreen offscreen = Offscreen::kFallback;
};

/// The desktop window with its OpenGL ES 3.0 context, current on the creating thread. SDL's
/// video (and, when they exist, audio and haptics) are initialised with the first window and
/// shut down with it.
class Window {
 public:
  /// The window, or null with `error` set: no display (then `*noDisplay` is set), no window,
  /// or no ES 3.0 context. An SDL_VIDEODRIVER of the user's choosing is used as it is.
  static std::unique_ptr<Window> Create(const WindowOptions& options, std::string& error,
                                        bool* noDisplay = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// The size of the GL drawable in pixels.
  glm::ivec2 DrawableSize() const;
  /// The size of the window in screen points (mouse coordinates).
  glm::ivec2 PointSize() const;
  /// Keeps a resizable window upright, as the town is laid out: no wider than three quarters of
  /// its height (narrowed now when it is, and the window manager told the widest it may make
  /// it, maximised too). A desktop window is not a phone on its side: it has no turn card.
  void KeepUpright();
  /// Presents the frame.
  void Swap();
  /// Whether swaps wait for the display (otherwise the loop paces itself).
  bool HasVsync() const { return _vsync; }
  /// The SDL video driver in use ("x11", "wayland", "offscreen", ...).
  std::string DriverName() const;
  SDL_Window* Handle() const { return _window; }

 private:
  Window() = default;
  SDL_Window* _window = nullptr;
  void* _context = nullptr;
  bool _vsync = false;
  bool _resizable = false;
};

/// A modal message box that waits for the player (an error icon, one OK button); works before
/// any window exists. Returns false when no box could be shown (no display).
bool ShowMessage(const std::string& title, const std::string& text);

}  // namespace platform::sdl
