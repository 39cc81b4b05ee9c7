/*
 * Places child rectangles side by side and does it again when the row has changed. Children
 * gathers the active children and their widths into `_now`; Layout positions them and remembers
 * that list and the group's own width; LateUpdate gathers again and compares with what was
 * remembered. Padding and spacing are not part of the comparison, which is why SetPadding calls
 * Layout itself.
 */
#include "engine/ui/HorizontalLayoutGroup.h"

#include "engine/ui/RectTransform.h"

namespace engine {

void HorizontalLayoutGroup::Describe(FieldTable<HorizontalLayoutGroup>& t) {
  t.Field("paddingLeft", &HorizontalLayoutGroup::paddingLeft)
      .Field("paddingRight", &HorizontalLayoutGroup::paddingRight)
      .Field("spacing", &HorizontalLayoutGroup::spacing)
      .Field("childForceExpand", &HorizontalLayoutGroup::childForceExpand);
}

void HorizontalLayoutGroup::SetPadding(float left, float right) {
  paddingLeft = left;
  paddingRight = right;
  if (IsLive()) Layout();
}

const std::vector<HorizontalLayoutGroup::Slot>& HorizontalLayoutGroup::Children() {
  std::vector<Slot>& out = _now;
  out.clear();
  for (const Transform* child : GetTransform().Children()) {
    const WorldObject& o = child->Object();
    if (!o.ActiveSelf() || o.IsDestroyed()) continue;
    // sizeDelta.x is the child's full width once Layout has given it equal anchors, since the
    // parent's size then adds nothing.
    if (const RectTransform* r = o.GetComponent<RectTransform>()) out.push_back({r, r->sizeDelta.x});
  }
  return out;
}

void HorizontalLayoutGroup::Layout() {
  RectTransform* self = GetComponent<RectTransform>();
  if (self == nullptr) return;
  const std::vector<Slot>& slots = Children();
  const float width = self->Size().x;
  const float inner = width - paddingLeft - paddingRight;
  float used = 0.0f;
  for (const Slot& s : slots) used += s.width;
  if (!slots.empty()) used += spacing * static_cast<float>(slots.size() - 1);
  // With an inner width of 300, two children of 100 and a spacing of 20, 220 is used and each slot
  // gains 40. If the row is too wide the share stays at 0, and the row runs past the right
  // padding.
  const float extra = childForceExpand && !slots.empty() ? std::max(0.0f, inner - used) / static_cast<float>(slots.size()) : 0.0f;
  // Without expansion the row is centred between the paddings.
  float x = paddingLeft + (childForceExpand ? 0.0f : (inner - used) * 0.5f);
  for (const Slot& s : slots) {
    auto* rect = const_cast<RectTransform*>(s.rect);
    const float slotWidth = s.width + extra;
    const float left = x + (slotWidth - s.width) * 0.5f;
    rect->anchorMin = rect->anchorMax = glm::vec2(0.0f, 0.5f);
    // The anchor is on the group's left edge, so a left of 20 with a width of 100 and a pivot of
    // 0.5 gives x = 70. The y term cancels the pivot's offset, which centres the child for any
    // pivot.
    rect->SetAnchoredPosition({left + rect->pivot.x * s.width, (rect->pivot.y - 0.5f) * rect->sizeDelta.y});
    x += slotWidth + spacing;
  }
  _laidOut = slots;
  _laidOutWidth = width;
}

void HorizontalLayoutGroup::LateUpdate() {
  const std::vector<Slot>& now = Children();
  bool changed = now.size() != _laidOut.size();
  for (std::size_t i = 0; !changed && i < now.size(); ++i) {
    changed = now[i].rect != _laidOut[i].rect || now[i].width != _laidOut[i].width;
  }
  const RectTransform* self = GetComponent<RectTransform>();
  if (changed || (self != nullptr && self->Size().x != _laidOutWidth)) Layout();
}

}  // namespace engine
