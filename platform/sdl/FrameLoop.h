#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/sdl/PointerInput.h"

union SDL_Event;

namespace engine {
class KeyValueStore;
class Scene;
}  // namespace engine

namespace platform::sdl {

class Window;

struct FrameLoopOptions {
  /// A fixed frame time in seconds, for reproducible runs; otherwise each frame's real time
  /// from SDL's performance counter.
  std::optional<float> fixedDeltaTime;
};

/// The desktop frame source: polls SDL's events, feeds the pointer, steps the scene (which
/// renders as its last phase) and presents each frame.
///
/// - The drawable size in pixels is the scene's screen, refreshed every frame.
/// - Minimising or hiding the window (or the app going to the background) pauses: no frames
///   are stepped, a held pointer is lifted, the store commits and syncs, and `pauseChanged`
///   hears of it. Restoring resumes without counting the time away.
/// - Closing the window ends `Run`; the caller then shuts the session down.
/// - Without vsync, real-time frames are paced to about 60 a second; fixed-time runs go as
///   fast as they can.
class FrameLoop {
 public:
  FrameLoop(Window& window, engine::Scene& scene, engine::KeyValueStore* store, FrameLoopOptions options = {});

  /// Before each step, with the frame's dt (automation queues scripted pointer events here).
  std::function<void(float dt)> beforeStep;
  /// After each frame is drawn, before it is presented; returning false ends the loop.
  std::function<bool()> afterFrame;
  /// When the loop pauses (true) and resumes (false): the sound goes quiet while away.
  std::function<void(bool paused)> pauseChanged;

  /// Runs until the window closes or `afterFrame` returns false.
  void Run();
  /// Ends `Run` after the current frame.
  void Stop() { _running = false; }
  bool Paused() const { return _paused; }
  std::uint64_t FramesDrawn() const { return _frames; }

 private:
  void Handle(const SDL_Event& e);
  void Pause();
  void Resume();
  void RefreshSizes();

  Window& _window;
  engine::Scene& _scene;
  engine::KeyValueStore* _store;
  FrameLoopOptions _options;
  PointerInput _pointer;
  /// The pointer's changes since the last frame.
  std::vector<engine::PointerEvent> _events;
  glm::vec2 _pointSize{1.0f};
  glm::vec2 _drawableSize{1.0f};
  std::uint64_t _lastCounter = 0;
  std::uint64_t _frames = 0;
  bool _running = false;
  bool _paused = false;
};

}  // namespace platform::sdl
