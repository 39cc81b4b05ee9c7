/*
 * Sizes and places the root of an interface from the current screen, and lists the elements under
 * a screen point. Refresh writes the root rectangle and transform, then has RectTransform lay out
 * the descendants; it runs on Awake, on enabling, and from LateUpdate when the screen size differs
 * from the one last applied. While enabled, the canvas is registered with the EventSystem, which
 * reaches it through Raycast. That walk collects hits in drawing order and turns them round.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Canvas::Describe(FieldTable<Canvas>& t) {
  t.Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("sortingOrder", &Canvas::sortingOrder);
}

RectTransform& Canvas::Rect() const {
  RectTransform* r = GetComponent<RectTransform>();
  if (r == nullptr) r = &Object().AddComponent<RectTransform>();
  return *r;
}

// Falls back to 1 when any size is zero or negative, which keeps the logarithms here and the
// division in Size valid.
float Canvas::ScaleFactor() const {
  const Screen& s = GetScene().GetScreen();
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || s.width <= 0.0f || s.height <= 0.0f) {
    return 1.0f;
  }
  const float logW = std::log2(s.width / referenceResolution.x);
  const float logH = std::log2(s.height / referenceResolution.y);
  // Blending logarithms makes doubling one side and halving the other cancel out at 0.5. With a
  // 1080x1920 reference, a 2160x1920 screen gives logs 1 and 0, so the factor is 2^0.5, about
  // 1.41.
  return std::exp2(logW + (logH - logW) * matchWidthOrHeight);
}

glm::vec2 Canvas::Size() const {
  const Screen& s = GetScene().GetScreen();
  return glm::vec2(s.width, s.height) / ScaleFactor();
}

void Canvas::Refresh() {
  const Screen& s = GetScene().GetScreen();
  RectTransform& rect = Rect();
  // Equal anchors span nothing of a parent rectangle, so the size is exactly sizeDelta.
  rect.anchorMin = rect.anchorMax = glm::vec2(0.5f);
  rect.pivot = glm::vec2(0.5f);
  rect.sizeDelta = Size();
  Transform& t = GetTransform();
  t.SetPosition({s.width * 0.5f, s.height * 0.5f, 0.0f});
  t.SetRotation(glm::quat(1, 0, 0, 0));
  const float k = ScaleFactor();
  const Transform* parent = t.Parent();
  const glm::vec3 parentScale = parent != nullptr ? parent->LossyScale() : glm::vec3(1.0f);
  // Dividing by the parent's scale cancels it, leaving k pixels per canvas unit in the world.
  t.SetLocalScale(glm::vec3(k) / parentScale);
  // Must follow the new size, since stretched or anchored children are placed from it.
  rect.Apply();
  _appliedWidth = s.width;
  _appliedHeight = s.height;
}

void Canvas::Awake() { Refresh(); }

void Canvas::OnEnable() {
  Refresh();
  GetScene().System<EventSystem>().AddRaycaster(this);
}

void Canvas::OnDisable() {
  if (EventSystem* events = GetScene().FindSystem<EventSystem>()) events->RemoveRaycaster(this);
}

// Only the screen size is watched; after changing referenceResolution or matchWidthOrHeight, call
// Refresh.
void Canvas::LateUpdate() {
  const Screen& s = GetScene().GetScreen();
  if (s.width != _appliedWidth || s.height != _appliedHeight) Refresh();
}

namespace {

/// `parentSize`: the size of the parent's rectangle (0 when it has none), handed down the walk
/// so that no element climbs its ancestors for its own.
void CollectHits(const Transform& t, glm::vec2 parentSize, glm::vec2 point, int order, std::vector<HitResult>& drawn) {
  const WorldObject& o = t.Object();
  // An inactive or destroyed object hides its whole subtree from the test.
  if (!o.ActiveSelf() || o.IsDestroyed()) return;
  const RectTransform* ownRect = o.GetComponent<RectTransform>();
  const glm::vec2 size = ownRect != nullptr ? ownRect->SizeIn(parentSize) : glm::vec2(0.0f);
  // The object's first graphic is a kept lookup: objects without one cost no casts, and those
  // with one cast only the components after it.
  if (const Graphic* first = o.GetComponent<Graphic>()) {
    bool reached = false;
    for (const auto& component : o.Components()) {
      reached = reached || component.get() == first;
      if (!reached) continue;
      const Graphic* g = component.get() == first ? first : dynamic_cast<const Graphic*>(component.get());
      if (g == nullptr || !g->raycastTarget || !g->IsLive()) continue;
      if (ownRect != nullptr && ownRect->ContainsScreenPoint(point, size)) {
        drawn.push_back({&g->Object(), o.Layer(), order, 0.0f});
        // One hit per object is enough, however many graphics it carries.
        break;
      }
    }
  }
  // Children are visited even when the point misses the parent, as they may extend beyond its
  // rectangle.
  for (const Transform* child : t.Children()) CollectHits(*child, size, point, order, drawn);
}

}  // namespace

void Canvas::Raycast(glm::vec2 screenPoint, std::vector<HitResult>& out) {
  if (!IsLive()) return;
  // Interface hits sort above every world hit; the last drawn is the top-most.
  const std::size_t first = out.size();
  const RectTransform* rect = GetComponent<RectTransform>();
  const RectTransform* above = rect != nullptr ? rect->ParentRect() : nullptr;
  CollectHits(GetTransform(), above != nullptr ? above->Size() : glm::vec2(0.0f), screenPoint, 1000 + sortingOrder,
              out);
  // Reverses only this call's hits; entries already in `out` keep their order.
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

}  // namespace engine
