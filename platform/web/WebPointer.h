#pragma once

#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/Pointer.h"

namespace platform::web {

/// Touch and mouse on the canvas as the one pointer, by the desktop's rules: the first finger
/// down owns the pointer until it lifts (other fingers are ignored), `touchcancel` counts as
/// lifting, the mouse counts only while no finger is down (and the mouse events a browser
/// makes up after a touch never arrive: the touch handlers take them). Positions arrive in CSS
/// pixels from the canvas's top-left corner and leave in drawable pixels from its bottom-left.
///
/// Events are collected between frames and handed over by `Take`.
class WebPointer {
 public:
  /// Installs the canvas's touch and mouse handlers.
  void Install(const char* canvasSelector);
  /// The canvas's CSS size and its drawable size, for the conversion.
  void SetSizes(glm::vec2 cssSize, glm::vec2 drawableSize);
  /// The events since the last call, in order.
  std::vector<engine::PointerEvent> Take();
  /// An up where the pointer is held (the page went to the background).
  void Release();

  // The rules, called by the handlers (and open to tests of the translation).
  enum class Source { None, Mouse, Finger };
  void FingerDown(int id, glm::vec2 css);
  void FingerMove(int id, glm::vec2 css);
  void FingerUp(int id, glm::vec2 css);
  void MouseDown(int button, glm::vec2 css);
  void MouseMove(glm::vec2 css);
  void MouseUp(int button, glm::vec2 css);

 private:
  glm::vec2 ToDrawable(glm::vec2 css) const;
  void Push(engine::PointerEvent::Kind kind, glm::vec2 css);

  Source _source = Source::None;
  int _finger = -1;
  glm::vec2 _last{0.0f};
  glm::vec2 _cssSize{1.0f};
  glm::vec2 _drawableSize{1.0f};
  std::vector<engine::PointerEvent> _events;
};

}  // namespace platform::web
