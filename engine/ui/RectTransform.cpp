/*
 * Turns anchors, pivot and offsets into local positions, and tests screen points against the
 * resulting rectangles. The setters store a value and call Apply, which positions this element and
 * then descends to its children, because their places depend on its size and pivot. Sizes are not
 * stored: Size works them out up the chain of parents on each call. Code that writes the public
 * fields directly has to call Apply itself.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/ui/Canvas.h"

namespace engine {

void RectTransform::Describe(FieldTable<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
  anchoredPosition = p;
  Apply();
}

void RectTransform::SetSizeDelta(glm::vec2 s) {
  sizeDelta = s;
  Apply();
}

void RectTransform::SetAnchors(glm::vec2 min, glm::vec2 max) {
  anchorMin = min;
  anchorMax = max;
  Apply();
}

void RectTransform::SetPivot(glm::vec2 p) {
  pivot = p;
  Apply();
}

// Looks at the immediate parent only, so an object without a rectangle breaks the chain and Size
// then counts the parent as zero.
RectTransform* RectTransform::ParentRect() const {
  const Transform* parent = GetTransform().Parent();
  return parent != nullptr ? parent->Object().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::GetCanvas() const {
  for (const Transform* t = &GetTransform(); t != nullptr; t = t->Parent()) {
    if (Canvas* c = t->Object().GetComponent<Canvas>()) return c;
  }
  return nullptr;
}

glm::vec2 RectTransform::Size() const {
  const RectTransform* parent = ParentRect();
  return SizeIn(parent != nullptr ? parent->Size() : glm::vec2(0.0f));
}

void RectTransform::Apply() {
  // The root of a canvas is placed by its canvas; everything else sits in its parent's rectangle.
  if (const RectTransform* parent = ParentRect(); parent != nullptr && GetComponent<Canvas>() == nullptr) {
    const glm::vec2 parentSize = parent->Size();
    const glm::vec2 parentMin = -parent->pivot * parentSize;
    // With split anchors the pivot picks the reference point between them: anchors 0 and 1 with
    // pivot 0.25 give 0.25.
    const glm::vec2 anchorRef = anchorMin + (anchorMax - anchorMin) * pivot;
    // Measured from the parent's pivot, its local origin. For a parent 200 wide with pivot 0.5,
    // anchors at 1 and an offset of -10 give -100 + 200 - 10 = 90.
    const glm::vec2 p = parentMin + parentSize * anchorRef + anchoredPosition;
    Transform& t = GetTransform();
    t.SetLocalPosition({p.x, p.y, t.LocalPosition().z});
  }
  for (const Transform* child : GetTransform().Children()) {
    // The descent stops at a child without a rectangle, so elements below it are not reached from
    // here.
    if (RectTransform* r = child->Object().GetComponent<RectTransform>()) r->Apply();
  }
}

bool RectTransform::ScreenToLocal(glm::vec2 screenPoint, glm::vec2& local) const {
  const glm::mat4 toLocal = GetTransform().WorldToLocal();
  // Overlay canvases live in screen space: the point is (x, y, 0) on the canvas plane.
  const glm::vec4 p = toLocal * glm::vec4(screenPoint, 0.0f, 1.0f);
  // On failure `local` is left unwritten, so callers must check the result first.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  local = glm::vec2(p);
  return true;
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screenPoint) const {
  return ContainsScreenPoint(screenPoint, Size());
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screenPoint, glm::vec2 size) const {
  glm::vec2 local;
  if (!ScreenToLocal(screenPoint, local)) return false;
  const glm::vec2 min = -pivot * size;
  const glm::vec2 max = min + size;
  // Edges count as inside. A width of 100 with pivot 0.25 accepts x from -25 to 75.
  return local.x >= min.x && local.x <= max.x && local.y >= min.y && local.y <= max.y;
}

}  // namespace engine
