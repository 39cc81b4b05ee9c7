/*
 * Builds the concrete tweens: a begin closure reads the start value, an apply closure writes the
 * value for an eased fraction, and both go to an engine in a `TweenSpec`. The two closures share
 * the start value through a shared pointer. Transform tweens use their world object as target and
 * owner, so one kill stops an object's moves, turns and scalings together. A new tween does not
 * replace a running one; two that write the same property both apply, in the order added.
 */
#include "engine/tween/Tweens.h"

#include <memory>

#include "engine/core/Scene.h"
#include "engine/math/Spline.h"

namespace engine {

namespace {

TweenEngine& EngineOf(Transform& t) { return t.Object().GetScene().Tweens(); }

/// Builds a tween of a value of type V on a transform with a start value read at begin.
template <class V, class Get, class Set>
Tween& ValueTween(Transform& t, V end, float duration, Get get, Set set) {
  auto start = std::make_shared<V>();
  // The raw pointer relies on `spec.owner`: the engine checks that the object still lives before
  // it steps the tween.
  Transform* tp = &t;
  TweenSpec spec;
  spec.target = &t.Object();
  spec.owner = &t.Object();
  spec.duration = duration;
  spec.begin = [start, tp, get] { *start = get(*tp); };
  // At 1 the end value itself: start + (end - start) need not round back onto end.
  spec.apply = [start, tp, end, set](float e) { set(*tp, e == 1.0f ? end : *start + (end - *start) * e); };
  return EngineOf(t).Add(std::move(spec));
}

}  // namespace

Tween& DoMove(Transform& t, const glm::vec3& end, float duration) {
  return ValueTween(
      t, end, duration, [](Transform& x) { return x.Position(); },
      [](Transform& x, const glm::vec3& v) { x.SetPosition(v); });
}

Tween& DoLocalMove(Transform& t, const glm::vec3& end, float duration) {
  return ValueTween(
      t, end, duration, [](Transform& x) { return x.LocalPosition(); },
      [](Transform& x, const glm::vec3& v) { x.SetLocalPosition(v); });
}

Tween& DoLocalMoveAxis(Transform& t, int axis, float end, float duration) {
  return ValueTween(
      t, end, duration, [axis](Transform& x) { return x.LocalPosition()[axis]; },
      [axis](Transform& x, float v) {
        // Reads the whole position afresh so the other two axes keep whatever else moved them;
        // tweens on different axes can run together. `axis` indexes the vector directly and must
        // be 0, 1 or 2.
        glm::vec3 p = x.LocalPosition();
        p[axis] = v;
        x.SetLocalPosition(p);
      });
}

Tween& DoScale(Transform& t, const glm::vec3& end, float duration) {
  return ValueTween(
      t, end, duration, [](Transform& x) { return x.LocalScale(); },
      [](Transform& x, const glm::vec3& v) { x.SetLocalScale(v); });
}

namespace {
Tween& RotationTween(Transform& t, const glm::vec3& endEuler, float duration, bool local) {
  auto start = std::make_shared<glm::quat>();
  // A quaternion keeps no count of turns: an end one full turn from the start gives no motion, and
  // one three quarters of a turn ahead is reached by a quarter turn back.
  const glm::quat end = EulerToQuat(endEuler);
  Transform* tp = &t;
  TweenSpec spec;
  spec.target = &t.Object();
  spec.owner = &t.Object();
  spec.duration = duration;
  spec.begin = [start, tp, local] { *start = local ? tp->LocalRotation() : tp->Rotation(); };
  spec.apply = [start, tp, end, local](float e) {
    // slerp takes the shorter arc; overshooting easings extrapolate along it.
    const glm::quat q = glm::slerp(*start, end, e);
    if (local) {
      tp->SetLocalRotation(q);
    } else {
      tp->SetRotation(q);
    }
  };
  return EngineOf(t).Add(std::move(spec));
}
}  // namespace

Tween& DoRotate(Transform& t, const glm::vec3& endEuler, float duration) {
  return RotationTween(t, endEuler, duration, false);
}
Tween& DoLocalRotate(Transform& t, const glm::vec3& endEuler, float duration) {
  return RotationTween(t, endEuler, duration, true);
}

Tween& DoJump(Transform& t, const glm::vec3& end, float height, int jumps, float duration) {
  auto start = std::make_shared<glm::vec3>();
  Transform* tp = &t;
  const float n = static_cast<float>(std::max(jumps, 1));
  TweenSpec spec;
  spec.target = &t.Object();
  spec.owner = &t.Object();
  spec.duration = duration;
  spec.begin = [start, tp] { *start = tp->Position(); };
  spec.apply = [start, tp, end, height, n](float e) {
    glm::vec3 p = e == 1.0f ? end : *start + (end - *start) * e;
    // The progress within the current jump. With two jumps, e = 0.25 gives phase 0.5 and arc 1,
    // the full height; e = 0.5 gives phase 0, back on the straight line.
    const float phase = e * n - std::floor(e * n);
    const float arc = (e >= 1.0f || e <= 0.0f) ? 0.0f : 4.0f * phase * (1.0f - phase);
    p.y += height * arc;
    tp->SetPosition(p);
  };
  // Over the ground a jump moves evenly; the arcs give it its rise and fall.
  return EngineOf(t).Add(std::move(spec)).SetEase(Ease::Linear);
}

Tween& DoPath(Transform& t, std::vector<glm::vec3> waypoints, float duration) {
  auto spline = std::make_shared<CatmullRomSpline>();
  Transform* tp = &t;
  TweenSpec spec;
  spec.target = &t.Object();
  spec.owner = &t.Object();
  spec.duration = duration;
  spec.begin = [spline, tp, waypoints = std::move(waypoints)] {
    std::vector<glm::vec3> points;
    points.reserve(waypoints.size() + 1);
    // The path starts where the object is once the delay has passed, so `waypoints` holds just the
    // points after that.
    points.push_back(tp->Position());
    points.insert(points.end(), waypoints.begin(), waypoints.end());
    *spline = CatmullRomSpline(std::move(points), false);
  };
  spec.apply = [spline, tp](float e) { tp->SetPosition(spline->PointAt(e)); };
  return EngineOf(t).Add(std::move(spec));
}

// With a null `owner` nothing ends the tween when the data behind `get` and `set` goes away, so
// the caller must kill it by `target` or link it to an object.
Tween& DoFloat(TweenEngine& engine, const void* target, const WorldObject* owner, std::function<float()> get,
               std::function<void(float)> set, float end, float duration) {
  auto start = std::make_shared<float>(0.0f);
  TweenSpec spec;
  spec.target = target;
  spec.owner = owner;
  spec.duration = duration;
  spec.begin = [start, get = std::move(get)] { *start = get(); };
  spec.apply = [start, end, set = std::move(set)](float e) { set(e == 1.0f ? end : *start + (end - *start) * e); };
  return engine.Add(std::move(spec));
}

// Also stops a `DoFloat` tween that was given this object's address as its target.
void KillTweens(Transform& t) { EngineOf(t).Kill(&t.Object()); }
void KillTweens(WorldObject& o) { o.GetScene().Tweens().Kill(&o); }
bool IsTweening(Transform& t) { return EngineOf(t).IsTweening(&t.Object()); }

}  // namespace engine
