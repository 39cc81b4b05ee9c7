/*
 * Builds tweens that move, size, scale and colour interface elements. Apart from scaling, which
 * goes through the transform tween, each Do function wraps a getter and a setter for one property
 * in a ValueKind and hands it to Make, which adds it to the tween engine of the element's scene.
 * The lambdas hold raw pointers to the element, and the spec names the owning object beside the
 * target that KillTweens matches.
 */
#include "engine/ui/UiTweens.h"

#include <memory>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

/// A value read by `get` at the start and written by `set`.
template <class V, class Get, class Set>
struct ValueKind {
  V end;
  Get get;
  Set set;
  V start{};

  void Begin() { start = get(); }
  // Nothing clamps e, so an ease that overshoots carries through: from 10 to 20, 1.1 gives 21.
  void Apply(float e) { set(start + (end - start) * e); }
};

template <class V, class Get, class Set>
Tween& Make(TweenEngine& engine, const void* target, const WorldObject& owner, V end, float duration, Get get,
            Set set) {
  TweenSpec spec;
  spec.target = target;
  spec.owner = &owner;
  spec.duration = duration;
  spec.kind = TweenKind(ValueKind<V, Get, Set>{end, get, set});
  return engine.Add(std::move(spec));
}

TweenEngine& EngineOf(const Component& c) { return c.GetScene().Tweens(); }

}  // namespace

Tween& DoAnchorPos(RectTransform& rect, glm::vec2 end, float duration) {
  RectTransform* r = &rect;
  return Make(
      EngineOf(rect), &rect.Object(), rect.Object(), end, duration, [r] { return r->anchoredPosition; },
      [r](glm::vec2 v) { r->SetAnchoredPosition(v); });
}

Tween& DoAnchorPosY(RectTransform& rect, float end, float duration) {
  RectTransform* r = &rect;
  // Reads x afresh at each step, so a change made to x while the tween runs is kept.
  return Make(
      EngineOf(rect), &rect.Object(), rect.Object(), end, duration, [r] { return r->anchoredPosition.y; },
      [r](float y) { r->SetAnchoredPosition({r->anchoredPosition.x, y}); });
}

Tween& DoSizeDelta(RectTransform& rect, glm::vec2 end, float duration) {
  RectTransform* r = &rect;
  return Make(
      EngineOf(rect), &rect.Object(), rect.Object(), end, duration, [r] { return r->sizeDelta; },
      [r](glm::vec2 v) { r->SetSizeDelta(v); });
}

Tween& DoScale(RectTransform& rect, float end, float duration) {
  // The Transform argument picks the transform overload, so this is no call to itself.
  return engine::DoScale(rect.GetTransform(), end, duration);
}

Tween& DoColor(Graphic& graphic, glm::vec4 end, float duration) {
  Graphic* g = &graphic;
  return Make(
      EngineOf(graphic), &graphic, graphic.Object(), end, duration, [g] { return g->color; },
      [g](glm::vec4 c) { g->color = c; });
}

Tween& DoFade(Graphic& graphic, float alpha, float duration) {
  Graphic* g = &graphic;
  return Make(
      EngineOf(graphic), &graphic, graphic.Object(), alpha, duration, [g] { return g->color.w; },
      [g](float a) { g->color.w = a; });
}

void KillTweens(RectTransform& rect) { EngineOf(rect).Kill(&rect.Object()); }
void KillTweens(Graphic& graphic) { EngineOf(graphic).Kill(&graphic); }

}  // namespace engine
