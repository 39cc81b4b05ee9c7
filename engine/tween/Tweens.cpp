#include "engine/tween/Tweens.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Scene.h"
#include "engine/math/Spline.h"

namespace engine {

namespace {

TweenEngine& EngineOf(Transform& t) { return t.Object().GetScene().Tweens(); }

/// Starts a tween of the transform's object (its target and owner) driven by `kind`.
Tween& AddOn(Transform& t, float duration, TweenKind kind) {
  TweenSpec spec;
  spec.target = &t.Object();
  spec.owner = &t.Object();
  spec.duration = duration;
  spec.kind = std::move(kind);
  return EngineOf(t).Add(std::move(spec));
}

/// A value of type V on a transform, read by `get` at the start and written by `set`.
template <class V, class Get, class Set>
struct ValueKind {
  Transform* t;
  V end;
  Get get;
  Set set;
  V start{};

  void Begin() { start = get(*t); }
  // At 1 the end value itself: start + (end - start) need not round back onto end.
  void Apply(float e) { set(*t, e == 1.0f ? end : start + (end - start) * e); }
};

template <class V, class Get, class Set>
Tween& ValueTween(Transform& t, V end, float duration, Get get, Set set) {
  return AddOn(t, duration, TweenKind(ValueKind<V, Get, Set>{&t, end, get, set}));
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

struct RotationKind {
  Transform* t;
  glm::quat end;
  bool local;
  glm::quat start{};

  void Begin() { start = local ? t->LocalRotation() : t->Rotation(); }
  void Apply(float e) {
    // slerp takes the shorter arc; overshooting easings extrapolate along it.
    const glm::quat q = glm::slerp(start, end, e);
    if (local) {
      t->SetLocalRotation(q);
    } else {
      t->SetRotation(q);
    }
  }
};

Tween& RotationTween(Transform& t, const glm::vec3& endEuler, float duration, bool local) {
  return AddOn(t, duration, TweenKind(RotationKind{&t, EulerToQuat(endEuler), local}));
}

struct JumpKind {
  Transform* t;
  glm::vec3 end;
  float height;
  float jumps;
  glm::vec3 start{};

  void Begin() { start = t->Position(); }
  void Apply(float e) {
    glm::vec3 p = e == 1.0f ? end : start + (end - start) * e;
    const float phase = e * jumps - std::floor(e * jumps);
    const float arc = (e >= 1.0f || e <= 0.0f) ? 0.0f : 4.0f * phase * (1.0f - phase);
    p.y += height * arc;
    t->SetPosition(p);
  }
};

/// Its buffers come from the tween engine's spares and go back there with the tween.
class PathKind {
 public:
  PathKind(Transform& t, std::span<const glm::vec3> waypoints)
      : _t(&t), _engine(&EngineOf(t)), _buffers(_engine->TakePathBuffers()) {
    // The first point is the position at the start, filled in then.
    _buffers->points.assign(1, glm::vec3(0.0f));
    _buffers->points.insert(_buffers->points.end(), waypoints.begin(), waypoints.end());
  }
  PathKind(PathKind&& other) noexcept = default;
  PathKind& operator=(PathKind&&) = delete;
  ~PathKind() {
    if (_buffers != nullptr) _engine->GiveBackPathBuffers(std::move(_buffers));
  }

  void Begin() {
    _buffers->points[0] = _t->Position();
    _buffers->curve.Assign(_buffers->points, false);
  }
  void Apply(float e) { _t->SetPosition(_buffers->curve.PointAt(e)); }

 private:
  Transform* _t;
  TweenEngine* _engine;
  std::unique_ptr<PathBuffers> _buffers;
};

/// Any float through a getter and a setter.
struct FloatKind {
  std::function<float()> get;
  std::function<void(float)> set;
  float end;
  float start = 0.0f;

  void Begin() { start = get(); }
  void Apply(float e) { set(e == 1.0f ? end : start + (end - start) * e); }
};

}  // namespace

Tween& DoRotate(Transform& t, const glm::vec3& endEuler, float duration) {
  return RotationTween(t, endEuler, duration, false);
}
Tween& DoLocalRotate(Transform& t, const glm::vec3& endEuler, float duration) {
  return RotationTween(t, endEuler, duration, true);
}

Tween& DoJump(Transform& t, const glm::vec3& end, float height, int jumps, float duration) {
  // Over the ground a jump moves evenly; the arcs give it its rise and fall.
  return AddOn(t, duration, TweenKind(JumpKind{&t, end, height, static_cast<float>(std::max(jumps, 1))}))
      .SetEase(Ease::Linear);
}

Tween& DoPath(Transform& t, std::span<const glm::vec3> waypoints, float duration) {
  return AddOn(t, duration, TweenKind(PathKind(t, waypoints)));
}

Tween& DoPath(Transform& t, std::initializer_list<glm::vec3> waypoints, float duration) {
  return DoPath(t, std::span<const glm::vec3>(waypoints.begin(), waypoints.size()), duration);
}

Tween& DoFloat(TweenEngine& engine, const void* target, const WorldObject* owner, std::function<float()> get,
               std::function<void(float)> set, float end, float duration) {
  TweenSpec spec;
  spec.target = target;
  spec.owner = owner;
  spec.duration = duration;
  spec.kind = TweenKind(FloatKind{std::move(get), std::move(set), end});
  return engine.Add(std::move(spec));
}

// Also stops a `DoFloat` tween that was given this object's address as its target.
void KillTweens(Transform& t) { EngineOf(t).Kill(&t.Object()); }
void KillTweens(WorldObject& o) { o.GetScene().Tweens().Kill(&o); }
bool IsTweening(Transform& t) { return EngineOf(t).IsTweening(&t.Object()); }

}  // namespace engine
