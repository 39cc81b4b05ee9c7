#pragma once

#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

#include "engine/input/Pointer.h"

union SDL_Event;

namespace platform::sdl {

/// Turns SDL's mouse and touch events into the game's one primary pointer: the left mouse
/// button, or the first finger down (other fingers are ignored until it lifts). Positions
/// become drawable pixels with the origin at the bottom-left corner. Events SDL synthesises
/// from the other device (mouse events from touches, touches from the mouse) are dropped, so
/// one tap arrives once. The mouse only moves the pointer while its button is held, as a
/// finger would.
class PointerInput {
 public:
  /// The pointer event `e` makes, if any. `pointSize` is the window's size in screen points
  /// (mouse coordinates), `drawableSize` its size in pixels.
  std::optional<engine::PointerEvent> Translate(const SDL_Event& e, glm::vec2 pointSize, glm::vec2 drawableSize);
  /// Lifts a held pointer where it is (the window went away under it); nothing if not held.
  std::optional<engine::PointerEvent> Release();
  bool Held() const { return _source != Source::None; }

 private:
  enum class Source { None, Mouse, Finger };
  Source _source = Source::None;
  std::int64_t _finger = 0;
  glm::vec2 _last{0.0f};
};

}  // namespace platform::sdl
