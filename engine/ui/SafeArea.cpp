/*
 * Shifts and shrinks a rectangle from its designed position and size by the screen's insets. Awake
 * stores the design values before the first Apply, and Apply starts from them each time, so
 * repeated calls do not add up. LateUpdate calls it again when an inset or the canvas scale
 * differs from the last applied one.
 */
#include "engine/ui/SafeArea.h"

#include <glm/vec4.hpp>

#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void SafeArea::Describe(FieldTable<SafeArea>&) {}

void SafeArea::Awake() {
  if (const auto* rect = Object().GetComponent<RectTransform>()) {
    _position = rect->AnchoredPosition();
    _size = rect->SizeDelta();
  }
  Apply();
}

void SafeArea::LateUpdate() {
  const Screen& s = GetScene().GetScreen();
  const auto* rect = Object().GetComponent<RectTransform>();
  const Canvas* canvas = rect != nullptr ? rect->GetCanvas() : nullptr;
  const float scale = canvas != nullptr ? canvas->ScaleFactor() : 1.0f;
  if (glm::vec4(s.safeTop, s.safeBottom, s.safeLeft, s.safeRight) != _applied || scale != _appliedScale) Apply();
}

void SafeArea::Apply() {
  auto* rect = Object().GetComponent<RectTransform>();
  if (rect == nullptr) return;
  const Screen& s = GetScene().GetScreen();
  const Canvas* canvas = rect->GetCanvas();
  const float scale = canvas != nullptr && canvas->ScaleFactor() > 0.0f ? canvas->ScaleFactor() : 1.0f;
  _applied = {s.safeTop, s.safeBottom, s.safeLeft, s.safeRight};
  _appliedScale = scale;
  // Insets in canvas units, towards the inside from each edge: low edge (left, bottom), high edge.
  const glm::vec2 low = glm::vec2(s.safeLeft, s.safeBottom) / scale;
  const glm::vec2 high = glm::vec2(s.safeRight, s.safeTop) / scale;
  glm::vec2 position = _position, size = _size;
  for (int axis = 0; axis < 2; ++axis) {
    // The comparison is exact: an axis anchored at 0.1, say, counts as touching no edge and keeps
    // its design values.
    const bool toLow = rect->anchorMin[axis] == 0.0f, toHigh = rect->anchorMax[axis] == 1.0f;
    if (toLow && toHigh) {
      // With insets of 40 low and 10 high, the size drops by 50 and the position moves by 15, so a
      // rectangle with a centred pivot moves in by 40 and 10.
      size[axis] -= low[axis] + high[axis];
      position[axis] += (low[axis] - high[axis]) * 0.5f;
    } else if (toLow && rect->anchorMax[axis] == 0.0f) {
      position[axis] += low[axis];
    } else if (toHigh && rect->anchorMin[axis] == 1.0f) {
      position[axis] -= high[axis];
    }
  }
  // Each setter lays out the whole subtree, so unchanged values skip it.
  if (position != rect->AnchoredPosition()) rect->SetAnchoredPosition(position);
  if (size != rect->SizeDelta()) rect->SetSizeDelta(size);
}

}  // namespace engine
