/*
 * Reduces mouse and touch input to a single pointer that goes down, moves and lifts. `_source`
 * records which device holds it: a press is accepted only when nothing does, and moves and lifts
 * only from the holder, so each Down is followed by at most one Up before the next Down. `_last`
 * keeps the latest position for a forced lift.
 */
#include "platform/sdl/PointerInput.h"

#include <SDL.h>

namespace platform::sdl {

namespace {

using Kind = engine::PointerEvent::Kind;

glm::vec2 FromPoints(float x, float y, glm::vec2 pointSize, glm::vec2 drawableSize) {
  // Mouse positions are in points from the top-left. With a window of 540x960 points and a
  // drawable of 1080x1920 pixels, (100, 200) scales by 2 and flips to (200, 1520). A zero window
  // size falls back to a scale of 1.
  const glm::vec2 scale(pointSize.x > 0.0f ? drawableSize.x / pointSize.x : 1.0f,
                        pointSize.y > 0.0f ? drawableSize.y / pointSize.y : 1.0f);
  return {x * scale.x, drawableSize.y - y * scale.y};
}

// Finger positions run from 0 to 1 across the window, y downwards, so no point size is needed:
// (0.25, 0.25) on 1080x1920 gives (270, 1440).
glm::vec2 FromNormalised(float x, float y, glm::vec2 drawableSize) {
  return {x * drawableSize.x, (1.0f - y) * drawableSize.y};
}

}  // namespace

std::optional<engine::PointerEvent> PointerInput::Translate(const SDL_Event& e, glm::vec2 pointSize,
                                                            glm::vec2 drawableSize) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _source != Source::None) break;
      _source = Source::Mouse;
      _last = FromPoints(static_cast<float>(e.button.x), static_cast<float>(e.button.y), pointSize, drawableSize);
      return engine::PointerEvent{Kind::Down, _last};
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || _source != Source::Mouse) break;
      _last = FromPoints(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), pointSize, drawableSize);
      return engine::PointerEvent{Kind::Move, _last};
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _source != Source::Mouse) break;
      _source = Source::None;
      _last = FromPoints(static_cast<float>(e.button.x), static_cast<float>(e.button.y), pointSize, drawableSize);
      return engine::PointerEvent{Kind::Up, _last};
    case SDL_FINGERDOWN:
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || _source != Source::None) break;
      _source = Source::Finger;
      // Later motion and lift events must carry this id, which keeps a second finger from dragging
      // or lifting the pointer.
      _finger = e.tfinger.fingerId;
      _last = FromNormalised(e.tfinger.x, e.tfinger.y, drawableSize);
      return engine::PointerEvent{Kind::Down, _last};
    case SDL_FINGERMOTION:
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || _source != Source::Finger || e.tfinger.fingerId != _finger) break;
      _last = FromNormalised(e.tfinger.x, e.tfinger.y, drawableSize);
      return engine::PointerEvent{Kind::Move, _last};
    case SDL_FINGERUP:
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || _source != Source::Finger || e.tfinger.fingerId != _finger) break;
      _source = Source::None;
      _last = FromNormalised(e.tfinger.x, e.tfinger.y, drawableSize);
      return engine::PointerEvent{Kind::Up, _last};
    default:
      break;
  }
  return std::nullopt;
}

std::optional<engine::PointerEvent> PointerInput::Release() {
  if (_source == Source::None) return std::nullopt;
  // Once cleared, the real button or finger lift that may still arrive is dropped, so the game
  // does not get a second Up.
  _source = Source::None;
  return engine::PointerEvent{Kind::Up, _last};
}

}  // namespace platform::sdl
