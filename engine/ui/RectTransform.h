#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

class Canvas;

/// The layout rectangle of an interface element, placed in its parent's rectangle.
///
/// Anchors (min, max) are fractions of the parent's rectangle; the pivot is a fraction of this
/// rectangle. The rectangle's size is the anchors' span of the parent's size plus `sizeDelta`;
/// the pivot sits at the anchors' reference point plus `anchoredPosition`. Scale and rotation
/// come from the object's transform. The rectangle keeps its transform's local position in
/// step, so on a screen-overlay canvas every element's world position is its screen position in
/// pixels.
class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f, 0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};

  static void Describe(FieldTable<RectTransform>& t);

  glm::vec2 AnchoredPosition() const { return anchoredPosition; }
  void SetAnchoredPosition(glm::vec2 p);
  glm::vec2 SizeDelta() const { return sizeDelta; }
  void SetSizeDelta(glm::vec2 s);
  void SetAnchors(glm::vec2 min, glm::vec2 max);
  void SetPivot(glm::vec2 p);

  /// The rectangle's size in its own units.
  glm::vec2 Size() const;
  /// The size this element has inside a parent rectangle of `parentSize`.
  glm::vec2 SizeIn(glm::vec2 parentSize) const { return (anchorMax - anchorMin) * parentSize + sizeDelta; }
  /// The rectangle in local space (origin at the pivot): lower-left corner and size.
  glm::vec2 RectMin() const { return -pivot * Size(); }
  /// The parent element's rectangle, or null at the root of a canvas.
  RectTransform* ParentRect() const;
  /// The canvas this element belongs to (the nearest one up the hierarchy), or null.
  Canvas* GetCanvas() const;

  /// Recomputes this element's transform position, and its children's, from the rectangles.
  void Apply();
  /// A screen point (pixels) to this rectangle's local space (origin at the pivot), through the
  /// element's transform. False when the rectangle's plane cannot be reached.
  bool ScreenToLocal(glm::vec2 screenPoint, glm::vec2& local) const;
  /// Whether a screen point lies inside the rectangle.
  bool ContainsScreenPoint(glm::vec2 screenPoint) const;
  /// The same for a caller that knows the element's `Size()`.
  bool ContainsScreenPoint(glm::vec2 screenPoint, glm::vec2 size) const;

 protected:
  void Awake() override { Apply(); }
};

}  // namespace engine
