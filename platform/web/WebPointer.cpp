/*
 * Turns the canvas's touch and mouse callbacks into one stream of down, move and up events. The
 * callbacks unpack each browser event and call the finger and mouse methods, which check `_source`
 * to decide whether it belongs to the current press. Accepted events go through `Push`, which
 * converts the position and queues it for `Take`. `SetSizes` must run before events arrive,
 * because a position is converted when it is queued, not when it is taken.
 */
#include "platform/web/WebPointer.h"

#include <emscripten/html5.h>

namespace platform::web {

namespace {

using Kind = engine::PointerEvent::Kind;

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto& p = *static_cast<WebPointer*>(self);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The list also holds fingers that did not change. Without this check, one finger lifting
    // would release another that still rests on the canvas.
    if (!t.isChanged) continue;
    const glm::vec2 css(static_cast<float>(t.targetX), static_cast<float>(t.targetY));
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART:
        p.FingerDown(t.identifier, css);
        break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE:
        p.FingerMove(t.identifier, css);
        break;
      default:  // touchend, touchcancel
        p.FingerUp(t.identifier, css);
        break;
    }
  }
  // Consumed: no scrolling, zooming or made-up mouse events.
  return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
  auto& p = *static_cast<WebPointer*>(self);
  const glm::vec2 css(static_cast<float>(e->targetX), static_cast<float>(e->targetY));
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      p.MouseDown(e->button, css);
      break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      p.MouseMove(css);
      break;
    default:  // mouseup
      p.MouseUp(e->button, css);
      break;
  }
  return EM_TRUE;
}

}  // namespace

void WebPointer::Install(const char* canvasSelector) {
  emscripten_set_touchstart_callback(canvasSelector, this, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(canvasSelector, this, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(canvasSelector, this, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(canvasSelector, this, EM_TRUE, OnTouch);
  emscripten_set_mousedown_callback(canvasSelector, this, EM_TRUE, OnMouse);
  // The canvas fills the page, so its own moves and releases are all there are.
  emscripten_set_mousemove_callback(canvasSelector, this, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(canvasSelector, this, EM_TRUE, OnMouse);
}

void WebPointer::SetSizes(glm::vec2 cssSize, glm::vec2 drawableSize) {
  _cssSize = cssSize;
  _drawableSize = drawableSize;
}

glm::vec2 WebPointer::ToDrawable(glm::vec2 css) const {
  // A CSS size of zero gives scale 1 instead of a division by zero. With CSS size 400x300 and
  // drawable size 800x600 the scale is 2, so (100, 50) becomes (200, 600 - 100) = (200, 500).
  const glm::vec2 scale(_cssSize.x > 0.0f ? _drawableSize.x / _cssSize.x : 1.0f,
                        _cssSize.y > 0.0f ? _drawableSize.y / _cssSize.y : 1.0f);
  return {css.x * scale.x, _drawableSize.y - css.y * scale.y};
}

void WebPointer::Push(Kind kind, glm::vec2 css) {
  _last = ToDrawable(css);
  _events.push_back({kind, _last});
}

std::vector<engine::PointerEvent> WebPointer::Take() {
  std::vector<engine::PointerEvent> out;
  out.swap(_events);
  return out;
}

void WebPointer::Release() {
  if (_source == Source::None) return;
  // With the owner cleared, a real lift that arrives later is ignored, so the press gets a single
  // up. `_last` is already in drawable pixels and must not be converted again by `Push`.
  _source = Source::None;
  _events.push_back({Kind::Up, _last});
}

void WebPointer::FingerDown(int id, glm::vec2 css) {
  if (_source != Source::None) return;
  _source = Source::Finger;
  _finger = id;
  Push(Kind::Down, css);
}

void WebPointer::FingerMove(int id, glm::vec2 css) {
  if (_source != Source::Finger || id != _finger) return;
  Push(Kind::Move, css);
}

void WebPointer::FingerUp(int id, glm::vec2 css) {
  // `_finger` keeps its old id after a lift, so the id counts only while `_source` is `Finger`.
  if (_source != Source::Finger || id != _finger) return;
  _source = Source::None;
  Push(Kind::Up, css);
}

void WebPointer::MouseDown(int button, glm::vec2 css) {
  if (button != 0 || _source != Source::None) return;
  _source = Source::Mouse;
  Push(Kind::Down, css);
}

void WebPointer::MouseMove(glm::vec2 css) {
  if (_source != Source::Mouse) return;
  Push(Kind::Move, css);
}

void WebPointer::MouseUp(int button, glm::vec2 css) {
  if (button != 0 || _source != Source::Mouse) return;
  _source = Source::None;
  Push(Kind::Up, css);
}

}  // namespace platform::web
