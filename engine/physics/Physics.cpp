/*
 * Keeps a scene's colliders and moving bodies, reports when overlaps begin and end, and answers
 * raycasts and taps. Enable hooks register components with the `PhysicsWorld` and disable hooks
 * take them out. After each fixed step `FindOverlaps` asks the live colliders for their shapes,
 * keeps the pairs of unchanged ones and sends the changed ones through `TestChanged`;
 * `AfterFixedStep` then compares the sorted pairs with those of the last step and delivers the
 * differences. Registration numbers tie this together: they order the collider list and the pairs,
 * and show whether a collider left in between.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <glm/gtc/quaternion.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {

/// A point of an object's local space carried into the world, with the object's world rotation
/// and lossy scale, all from one walk up the parent chain.
struct Placement {
  glm::vec3 point;
  glm::quat rotation;
  glm::vec3 scale;
};

// Each level scales, then turns, then shifts the point, from the object up to the root. The origin
// of a child at x = 1, under a parent at x = 5 with scale 2 and no rotation, lands at 5 + 2 * 1 =
// 7.
Placement Place(const Transform& t, const glm::vec3& localPoint) {
  Placement p{localPoint, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f)};
  for (const Transform* x = &t; x != nullptr; x = x->Parent()) {
    const glm::quat r = x->LocalRotation();
    const glm::vec3 s = x->LocalScale();
    p.point = x->LocalPosition() + r * (s * p.point);
    p.rotation = r * p.rotation;
    // Multiplied axis by axis without regard to the rotations between, so under a turned, unevenly
    // scaled parent it is only an approximation.
    p.scale *= s;
  }
  return p;
}

float LargestAxis(const glm::vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

bool InMask(LayerMask mask, int layer) { return layer >= 0 && layer < 32 && (mask & LayerBit(layer)) != 0; }

bool ByObject(const Rigidbody* body, const WorldObject* object) {
  // `std::less` gives unrelated pointers a total order, which a plain `<` does not promise; the
  // binary searches in `_bodies` depend on it.
  return std::less<const WorldObject*>()(&body->Object(), object);
}

}  // namespace

void RegisterPhysicsComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<BoxCollider>("BoxCollider");
  r.Register<SphereCollider>("SphereCollider");
  r.Register<Rigidbody>("Rigidbody");
}

// --- colliders ---------------------------------------------------------------------------------

Rigidbody* Collider::AttachedBody() const {
  // Asks the component lists themselves, so the answer does not depend on registration; `BodyOf`
  // searches the world's registered bodies instead.
  for (const Transform* t = &GetTransform(); t != nullptr; t = t->Parent()) {
    for (const auto& c : t->Object().Components()) {
      auto* body = dynamic_cast<Rigidbody*>(c.get());
      if (body != nullptr && body->IsLive()) return body;
    }
  }
  return nullptr;
}

Bounds Collider::WorldBounds() const {
  // Called for its side effect: `Placed` renews `_placedBounds` along with the shape, so each
  // kind's `Shape` has to go through `Placed`.
  Shape();
  return _placedBounds;
}

bool Collider::Raycast(const Ray& ray, float& distance, glm::vec3& normal) const {
  // The qualifier is needed: the member `Raycast` hides the free function of the same name.
  return engine::Raycast(Shape(), ray, distance, normal);
}

bool Collider::Overlaps(const Collider& other) const { return Overlap(Shape(), other.Shape()); }

void Collider::OnEnable() { PhysicsWorld::Of(GetScene()).Add(*this); }

void Collider::OnDisable() {
  if (PhysicsWorld* world = GetScene().FindSystem<PhysicsWorld>()) world->Remove(*this);
}

void Collider::OnDestroy() {
  if (PhysicsWorld* world = GetScene().FindSystem<PhysicsWorld>()) world->Remove(*this);
}

void BoxCollider::Describe(FieldTable<BoxCollider>& t) {
  t.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center).Field("size", &BoxCollider::size);
}

WorldShape BoxCollider::Shape() const {
  return Placed(size, [this] {
    const Placement p = Place(GetTransform(), center);
    return WorldShape::Box(p.point, p.rotation, size * p.scale * 0.5f);
  });
}

void SphereCollider::Describe(FieldTable<SphereCollider>& t) {
  t.Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center)
      .Field("radius", &SphereCollider::radius);
}

WorldShape SphereCollider::Shape() const {
  return Placed(glm::vec3(radius), [this] {
    const Placement p = Place(GetTransform(), center);
    // The sphere stays round under an uneven scale: a radius of 0.5 at scale (1, 2, 3) becomes
    // 1.5.
    return WorldShape::Sphere(p.point, radius * LargestAxis(p.scale));
  });
}

glm::vec3 SphereCollider::WorldCenter() const { return Place(GetTransform(), center).point; }

float SphereCollider::WorldRadius() const { return Shape().radius; }

// --- bodies ------------------------------------------------------------------------------------

void Rigidbody::Describe(FieldTable<Rigidbody>& t) { t.Field("isKinematic", &Rigidbody::isKinematic); }

void Rigidbody::OnEnable() { PhysicsWorld::Of(GetScene()).Add(*this); }

void Rigidbody::OnDisable() {
  if (PhysicsWorld* world = GetScene().FindSystem<PhysicsWorld>()) world->Remove(*this);
}

// --- the world ---------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Of(Scene& scene) { return scene.System<PhysicsWorld>(); }

void PhysicsWorld::Add(Collider& c) {
  if (c._registration != 0) return;
  // Numbers are not handed out twice, and since they only rise, appending keeps `_colliders`
  // sorted for the search in `Remove`.
  c._registration = _nextRegistration++;
  _colliders.push_back(&c);
  // The step's lists get room for every collider now, with the one that brought it, not later
  // in some step of play.
  const std::size_t room = _colliders.capacity();
  if (_placed.capacity() < room) {
    _placed.reserve(room);
    _changed.reserve(room);
    _candidates.reserve(room);
    for (auto& column : _boundsColumns) column.reserve(room);
  }
}

void PhysicsWorld::Remove(Collider& c) {
  if (c._registration == 0) return;
  // Registration numbers rise along the list.
  const auto it = std::lower_bound(_colliders.begin(), _colliders.end(), c._registration,
                                   [](const Collider* x, std::uint64_t r) { return x->_registration < r; });
  if (it != _colliders.end() && *it == &c) _colliders.erase(it);
  DropPairsOf(c);
  // Cleared last: the search above needs the number, and 0 is what lets `Add` accept the collider
  // again.
  c._registration = 0;
}

void PhysicsWorld::Add(Rigidbody& body) {
  const auto it = std::lower_bound(_bodies.begin(), _bodies.end(), &body.Object(), ByObject);
  for (auto at = it; at != _bodies.end() && &(*at)->Object() == &body.Object(); ++at) {
    if (*at == &body) return;
  }
  _bodies.insert(it, &body);
  // Makes the body kept by each collider stale, so the next step looks it up again.
  ++_bodiesVersion;
}

void PhysicsWorld::Remove(Rigidbody& body) {
  if (std::erase(_bodies, &body) > 0) ++_bodiesVersion;
}

void PhysicsWorld::DropPairsOf(const Collider& c) {
  // `_current` needs no such pass: once a step has swapped the lists it holds only leftovers,
  // which the next step clears before use.
  std::erase_if(_overlaps, [&c](const Pair& p) { return p.a == &c || p.b == &c; });
}

void PhysicsWorld::ObjectRemoved(WorldObject& object) {
  // Backwards, because `Remove` erases the entry at `i` and shifts only those already visited.
  for (std::size_t i = _colliders.size(); i-- > 0;) {
    if (&_colliders[i]->Object() == &object) Remove(*_colliders[i]);
  }
  std::erase_if(_bodies, [&object](const Rigidbody* b) { return &b->Object() == &object; });
}

Rigidbody* PhysicsWorld::BodyOf(const WorldObject& object) const {
  for (const Transform* t = &object.GetTransform(); t != nullptr; t = t->Parent()) {
    const WorldObject* o = &t->Object();
    for (auto it = std::lower_bound(_bodies.begin(), _bodies.end(), o, ByObject);
         it != _bodies.end() && &(*it)->Object() == o; ++it) {
      if ((*it)->IsLive()) return *it;
    }
  }
  return nullptr;
}

void PhysicsWorld::FindOverlaps() {
  ++_step;
  _placed.clear();
  _changed.clear();
  _current.clear();
  for (auto& column : _boundsColumns) column.clear();
  for (Collider* c : _colliders) {
    if (!c->IsLive()) continue;
    // The body is found again only when the collider's transform chain or the bodies changed.
    const std::uint64_t stamp = c->GetTransform().PoseStamp();
    if (c->_bodyVersion != _bodiesVersion || c->_bodyStamp != stamp || (c->_body != nullptr && !c->_body->IsLive())) {
      c->_body = BodyOf(c->Object());
      c->_bodyStamp = stamp;
      c->_bodyVersion = _bodiesVersion;
    }
    Rigidbody* body = c->_body;
    // Must come before the bounds and `_placings` are read, since it may place the shape anew and
    // renew both.
    const WorldShape shape = c->Shape();
    const Bounds b = c->_placedBounds;
    // A collider seen at step 7 and next at step 9 was away for step 8: 7 + 1 != 9 counts it as
    // changed even if it did not move.
    const bool changed = c->_seenStep + 1 != _step || c->_seenPlacing != c->_placings || c->_seenBody != body ||
                         c->_seenRegistration != c->_registration;
    c->_seenStep = _step;
    c->_seenPlacing = c->_placings;
    c->_seenBody = body;
    c->_seenRegistration = c->_registration;
    if (changed) {
      _changed.push_back(static_cast<std::uint32_t>(_placed.size()));
    } else {
      c->_restingStep = _step;
    }
    _placed.push_back({c, body, shape, b, changed});
    for (int axis = 0; axis < 3; ++axis) {
      _boundsColumns[axis].push_back(b.min[axis]);
      _boundsColumns[3 + axis].push_back(b.max[axis]);
    }
  }
  _candidates.resize(_placed.size());
  // Two colliders that stayed as they were overlap as they did.
  for (const Pair& p : _overlaps) {
    // A pair with a changed collider is left out because `TestChanged` finds it again if it still
    // overlaps; copying it here too would list it twice.
    if (p.a->_restingStep == _step && p.b->_restingStep == _step) _current.push_back(p);
  }
  for (const std::uint32_t i : _changed) TestChanged(i);
  // The two merge loops in `AfterFixedStep` need both pair lists in this order.
  std::sort(_current.begin(), _current.end());
}

void PhysicsWorld::TestChanged(std::uint32_t i) {
  const std::size_t count = _placed.size();
  const float* minX = _boundsColumns[0].data();
  const float* minY = _boundsColumns[1].data();
  const float* minZ = _boundsColumns[2].data();
  const float* maxX = _boundsColumns[3].data();
  const float* maxY = _boundsColumns[4].data();
  const float* maxZ = _boundsColumns[5].data();
  std::uint8_t* candidate = _candidates.data();
  const Placed& self = _placed[i];
  const Bounds bi = self.bounds;
  // The bounds test for every candidate at once, free of branches so that it vectorises.
  for (std::size_t j = 0; j < count; ++j) {
    candidate[j] = (minX[j] <= bi.max.x) & (maxX[j] >= bi.min.x) & (minY[j] <= bi.max.y) & (maxY[j] >= bi.min.y) &
                   (minZ[j] <= bi.max.z) & (maxZ[j] >= bi.min.z);
  }
  for (std::uint32_t j = 0; j < count; ++j) {
    // Skips eight flags at a time: candidates are few.
    if ((j & 7u) == 0 && j + 8 <= count) {
      std::uint64_t word = 0;
      std::memcpy(&word, candidate + j, sizeof word);
      if (word == 0) {
        // The loop's own increment adds the eighth. With 20 colliders, flags 0..7 and 8..15 are
        // checked as words and 16..19 one by one.
        j += 7;
        continue;
      }
    }
    if (candidate[j] == 0 || j == i) continue;
    const Placed& other = _placed[j];
    // Two changed colliders are tested once, at the later one's turn; two static ones, or two
    // of one body, never pair up.
    if ((other.changed && j < i) || other.body == self.body) continue;
    // The shape of the moving body goes first, the earlier one's when both move, as the pair
    // has always been tested.
    const bool selfFirst = other.body == nullptr || (self.body != nullptr && i < j);
    if (!(selfFirst ? Overlap(self.shape, other.shape) : Overlap(other.shape, self.shape))) continue;
    // `_placed` is filled in the order of `_colliders`, so the lower index is the earlier
    // registration, as `Pair` requires.
    const Placed& lo = _placed[std::min(i, j)];
    const Placed& hi = _placed[std::max(i, j)];
    _current.push_back({lo.collider, hi.collider, lo.collider->_registration, hi.collider->_registration});
  }
}

void PhysicsWorld::AfterFixedStep(float /*step*/) {
  FindOverlaps();
  _reports.clear();
  // Ended pairs; a pair whose collider is no longer live ends silently.
  for (std::size_t i = 0, j = 0; i < _overlaps.size(); ++i) {
    // Both lists are sorted, so `j` only moves forward. With last pairs (1,2), (1,5) and current
    // pairs (1,5), (3,4), this loop reports the end of (1,2) and the next one the start of (3,4).
    const Pair& p = _overlaps[i];
    while (j < _current.size() && _current[j] < p) ++j;
    const bool continues = j < _current.size() && !(p < _current[j]);
    if (!continues && p.a->IsLive() && p.b->IsLive()) {
      // The bodies are looked up before any hook runs, and an exit goes to the body the collider
      // has now, not the one it had when the pair began.
      _reports.push_back({p, BodyOf(p.a->Object()), BodyOf(p.b->Object()), false});
    }
  }
  // Begun pairs.
  for (std::size_t i = 0, j = 0; i < _current.size(); ++i) {
    const Pair& p = _current[i];
    while (j < _overlaps.size() && _overlaps[j] < p) ++j;
    const bool continues = j < _overlaps.size() && !(p < _overlaps[j]);
    if (!continues) _reports.push_back({p, BodyOf(p.a->Object()), BodyOf(p.b->Object()), true});
  }
  // The new state stands before anyone is told, so a hook that takes a collider out drops it.
  _overlaps.swap(_current);
  // Hooks cannot start another step, so the reports stay put while they run.
  for (const Report& r : _reports) Deliver(r);
}

bool PhysicsWorld::StillIn(const Report& r) const {
  // A collider that left has number 0 and one that came back has a new number, so either fails
  // here even if it is live again.
  return r.pair.a->_registration == r.pair.ra && r.pair.b->_registration == r.pair.rb && r.pair.a->IsLive() &&
         r.pair.b->IsLive();
}

void PhysicsWorld::Deliver(const Report& r) {
  DeliverSide(r, *r.pair.a, *r.pair.b, r.bodyA);
  DeliverSide(r, *r.pair.b, *r.pair.a, r.bodyB);
}

void PhysicsWorld::DeliverSide(const Report& r, Collider& self, Collider& other, Rigidbody* body) {
  // The body's object is added only when it differs from the collider's own, so its components are
  // not told twice.
  WorldObject* const objects[2] = {&self.Object(),
                                   body != nullptr && &body->Object() != &self.Object() ? &body->Object() : nullptr};
  for (WorldObject* o : objects) {
    if (o == nullptr) continue;
    // Hooks may add components: walk by index.
    for (std::size_t k = 0; k < o->Components().size(); ++k) {
      // Asked again before each component, since the hook just run may have taken either collider
      // out.
      if (!StillIn(r)) return;
      Component& c = *o->Components()[k];
      if (!c.IsLive()) continue;
      if (r.enter) {
        c.OnTriggerEnter(other);
      } else {
        c.OnTriggerExit(other);
      }
    }
  }
}

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
                           const Collider* ignore, const Rigidbody* ignoreBody) const {
  const float length = glm::length(ray.direction);
  // Written as negations so that a NaN length or limit is refused too.
  if (!(length > 0.0f) || !(maxDistance >= 0.0f)) return false;
  const Ray unit{ray.origin, ray.direction / length};
  Collider* best = nullptr;
  // Starting at the limit lets a hit exactly at `maxDistance` count, since ties are refused only
  // once something was found.
  float bestDistance = maxDistance;
  glm::vec3 bestNormal(0.0f);
  for (Collider* c : _colliders) {
    if (c == ignore || !c->IsLive() || !InMask(mask, c->Object().Layer())) continue;
    float distance = 0.0f;
    glm::vec3 normal(0.0f);
    if (!engine::Raycast(c->Shape(), unit, distance, normal)) continue;
    // Registration order breaks ties.
    if (distance > bestDistance || (best != nullptr && distance == bestDistance)) continue;
    // Asked last because it walks up the parents: only a collider that would win pays for it, and
    // skipping one leaves those farther away in play.
    if (ignoreBody != nullptr && BodyOf(c->Object()) == ignoreBody) continue;
    best = c;
    bestDistance = distance;
    bestNormal = normal;
  }
  if (best == nullptr) return false;
  hit.collider = best;
  hit.distance = bestDistance;
  hit.point = unit.GetPoint(bestDistance);
  hit.normal = bestNormal;
  hit.transform = &best->GetTransform();
  return true;
}

void PhysicsWorld::Taps() {
  const Pointer& pointer = _scene.GetPointer();
  if (!_tapsEnabled || !pointer.PressedThisFrame()) return;
  const Camera* camera = Camera::Main(_scene);
  if (camera == nullptr) return;
  RaycastHit hit;
  if (!Raycast(camera->ScreenPointToRay(pointer.PressPosition()), hit)) return;
  // Only the hit object's own components are told; its parents and its body's object are not.
  WorldObject& o = hit.collider->Object();
  for (std::size_t k = 0; k < o.Components().size(); ++k) {
    Component& c = *o.Components()[k];
    if (c.IsLive()) c.OnTap();
  }
}

bool Raycast(Scene& scene, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
             LayerMask mask) {
  // Ignores no collider and no body, and like the member leaves `hit` untouched when nothing is
  // met.
  return PhysicsWorld::Of(scene).Raycast(Ray{origin, direction}, hit, maxDistance, mask);
}

}  // namespace engine
