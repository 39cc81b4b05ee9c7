#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

class RectTransform;

/// Lays the active child elements out in a row, left to right in sibling order, centred
/// vertically. Children keep their own sizes; with `childForceExpand` the free width is shared
/// out so the row fills the rectangle between the paddings, each child centred in its share.
/// The row is laid out when the group is enabled and whenever its children change.
class HorizontalLayoutGroup : public Component {
 public:
  float paddingLeft = 0.0f;
  float paddingRight = 0.0f;
  float spacing = 0.0f;
  bool childForceExpand = true;

  static void Describe(FieldTable<HorizontalLayoutGroup>& t);

  void SetPadding(float left, float right);
  /// Lays the row out now.
  void Layout();

 protected:
  void OnEnable() override { Layout(); }
  void LateUpdate() override;

 private:
  struct Slot {
    const RectTransform* rect;
    float width;
  };
  /// The laid-out children now, into `_now` (reused, so a steady frame allocates nothing).
  const std::vector<Slot>& Children();
  std::vector<Slot> _now;
  std::vector<Slot> _laidOut;
  float _laidOutWidth = -1.0f;
};

}  // namespace engine
