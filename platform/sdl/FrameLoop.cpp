/*
 * Runs the desktop's main loop: it drains SDL's events, steps the scene by the measured or fixed
 * time, presents the frame and waits out what is left of it. Events either become pointer changes,
 * which gather until the next step takes them, or pause, resume or stop the loop. While paused it
 * steps nothing, and resuming restarts the time measurement.
 */
#include "platform/sdl/FrameLoop.h"

#include <algorithm>

#include <SDL.h>

#include "engine/core/RunFrame.h"
#include "engine/core/Scene.h"
#include "engine/store/KeyValueStore.h"
#include "platform/sdl/Window.h"

namespace platform::sdl {

FrameLoop::FrameLoop(Window& window, engine::Scene& scene, engine::KeyValueStore* store, FrameLoopOptions options)
    : _window(window), _scene(scene), _store(store), _options(options) {}

void FrameLoop::RefreshSizes() {
  const glm::ivec2 points = _window.PointSize();
  const glm::ivec2 pixels = _window.DrawableSize();
  _pointSize = glm::vec2(points);
  _drawableSize = glm::vec2(pixels);
  engine::Screen& screen = _scene.GetScreen();
  // A drawable width or height of 0 is stored as 1, so a ratio of the two never divides by zero.
  screen.width = static_cast<float>(std::max(pixels.x, 1));
  screen.height = static_cast<float>(std::max(pixels.y, 1));
}

void FrameLoop::Pause() {
  // Hiding and going to the background can each send more than one event; only the first does the
  // work.
  if (_paused) return;
  _paused = true;
  // No frame is stepped while paused, so this lift waits in the list and reaches the scene with
  // the first frame after the return.
  if (auto up = _pointer.Release()) _events.push_back(*up);
  // Before the commit: what the game saves on going away (the time it was last seen) goes with it.
  _scene.SetPaused(true);
  if (_store != nullptr) _store->CommitAndSync();
  if (pauseChanged) pauseChanged(true);
}

void FrameLoop::Resume() {
  if (!_paused) return;
  _paused = false;
  _lastCounter = SDL_GetPerformanceCounter();
  _scene.SetPaused(false);
  if (pauseChanged) pauseChanged(false);
}

void FrameLoop::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      _running = false;
      return;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      Pause();
      return;
    case SDL_APP_DIDENTERFOREGROUND:
      Resume();
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          _running = false;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          Pause();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          Resume();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Only the pointer is let go: a window without focus may still be in view, so frames go
          // on.
          if (auto up = _pointer.Release()) _events.push_back(*up);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          RefreshSizes();
          break;
        default:
          break;
      }
      return;
    default:
      if (auto p = _pointer.Translate(e, _pointSize, _drawableSize)) _events.push_back(*p);
      return;
  }
}

void FrameLoop::Run() {
  _running = true;
  RefreshSizes();
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  _lastCounter = SDL_GetPerformanceCounter();
  while (_running) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    if (!_running) break;
    if (_paused) {
      // Sleeps until an event comes or a quarter of a second passes, instead of spinning.
      if (SDL_WaitEventTimeout(&e, 250) != 0) Handle(e);
      continue;
    }
    RefreshSizes();
    const std::uint64_t now = SDL_GetPerformanceCounter();
    const float realDt = static_cast<float>(static_cast<double>(now - _lastCounter) / frequency);
    _lastCounter = now;
    const float dt = _options.fixedDeltaTime ? *_options.fixedDeltaTime : realDt;
    if (beforeStep) beforeStep(dt);
    engine::FrameInput input;
    input.dt = dt;
    input.screenSize = _drawableSize;
    input.pointer.swap(_events);
    engine::RunFrame(_scene, std::move(input));
    ++_frames;
    // The last frame is still presented; the loop ends when its condition is next checked.
    if (afterFrame && !afterFrame()) _running = false;
    _window.Swap();
    if (!_options.fixedDeltaTime) {
      // About 60 frames a second when the display does not pace the swaps, 30 with the battery
      // saver (with vsync the wait ends a little early, so the swap meets the next refresh).
      const bool saver = _scene.BatterySaver();
      // With vsync and no saver the target is 0, so the wait below comes out negative and the swap
      // alone sets the pace.
      const double frame = saver ? 1.0 / 30.0 : (_window.HasVsync() ? 0.0 : 1.0 / 60.0);
      const double early = _window.HasVsync() ? 0.004 : 0.0;
      const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
      // With the saver, vsync and 5 ms spent, 33.3 - 5 - 4 leaves 24.3 ms, and the cast below
      // makes it a delay of 24.
      const double wait = frame - spent - early;
      if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
  }
}

}  // namespace platform::sdl
