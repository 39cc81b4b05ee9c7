#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/SceneSystem.h"
#include "engine/math/Ray.h"
#include "engine/physics/Shape.h"
#include "engine/scene/FieldTable.h"

namespace engine {

class Rigidbody;
class Scene;

/// A collision shape on a world object, placed by the object's transform: its centre is
/// `center` carried through the full transform chain, its axes turn with the world rotation and
/// its size is scaled by the lossy scale (`Transform::LossyScale`). Every collider of the game
/// is a trigger in practice: the engine reports overlaps and answers raycasts and taps, it does
/// not push objects apart. A collider takes part while it is live; disabling the component (or
/// deactivating or destroying its object) takes it out of the world and ends its overlaps
/// without exit reports.
class Collider : public Component {
 public:
  /// Overlaps are reported as triggers; kept for the designer's intent, both kinds overlap.
  bool isTrigger = true;
  /// Offset of the shape from the object's origin, in the object's local space.
  glm::vec3 center{0.0f};

  /// The moving body this collider belongs to: the nearest live `Rigidbody` on its object or an
  /// ancestor; null for a static collider.
  Rigidbody* AttachedBody() const;
  /// The shape as the object's transform places it now.
  virtual WorldShape Shape() const = 0;
  Bounds WorldBounds() const;
  /// Distance along `ray` (unit direction) to the shape's surface (0 when the origin is inside)
  /// and the surface normal there; false when the ray misses. Liveness is not checked.
  bool Raycast(const Ray& ray, float& distance, glm::vec3& normal) const;
  /// Whether this shape and `other` overlap (touching counts). Liveness is not checked.
  bool Overlaps(const Collider& other) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  /// The shape kept from the last placing while the transform chain, `center` and the kind's
  /// own measure (`extent`) stay the same; `place` builds it anew.
  template <typename Place>
  const WorldShape& Placed(const glm::vec3& extent, Place place) const {
    const std::uint64_t stamp = GetTransform().PoseStamp();
    if (!_placedValid || stamp != _placedStamp || center != _placedCenter || extent != _placedExtent) {
      _placed = place();
      _placedBounds = _placed.WorldBounds();
      ++_placings;
      _placedStamp = stamp;
      _placedCenter = center;
      _placedExtent = extent;
      _placedValid = true;
    }
    return _placed;
  }

 private:
  friend class PhysicsWorld;
  mutable WorldShape _placed;
  mutable Bounds _placedBounds;
  mutable std::uint64_t _placedStamp = 0;
  mutable glm::vec3 _placedCenter{0.0f};
  mutable glm::vec3 _placedExtent{0.0f};
  mutable bool _placedValid = false;
  /// The moving body this collider belongs to, as found for a pose stamp and a version of the
  /// world's bodies.
  mutable Rigidbody* _body = nullptr;
  mutable std::uint64_t _bodyStamp = 0;
  mutable std::uint64_t _bodyVersion = 0;
  /// The world's registration number while registered (later registrations are larger); 0
  /// while out of the world. Orders trigger reports.
  std::uint64_t _registration = 0;
  /// Counts the placings of the shape, so the world can tell a shape that stayed put.
  mutable std::uint64_t _placings = 0;
  /// What the world's last trigger step saw of this collider: the step's number, the placing,
  /// the body and the registration. A collider seen at the step before with all of them the
  /// same again has not changed, and neither have its overlaps with another such collider.
  std::uint64_t _seenStep = 0;
  std::uint64_t _seenPlacing = 0;
  std::uint64_t _seenRegistration = 0;
  const Rigidbody* _seenBody = nullptr;
  /// The step at which this collider was last found unchanged.
  std::uint64_t _restingStep = 0;
};

/// A box of `size` (local units) around `center`; size and centre scale with the object.
class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};
  static void Describe(FieldTable<BoxCollider>& t);
  WorldShape Shape() const override;
};

/// A sphere of `radius` (local units, scaled by the largest axis of the object's lossy scale).
class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  static void Describe(FieldTable<SphereCollider>& t);
  WorldShape Shape() const override;
  glm::vec3 WorldCenter() const;
  float WorldRadius() const;
};

/// Marks an object (and the colliders under it) as a moving body while it is live: trigger
/// overlaps are looked for between the colliders of moving bodies and every other collider.
/// Units, passengers and stars carry one; lots, post boxes and houses do not.
class Rigidbody : public Component {
 public:
  /// Moved by game code, not by forces (the only kind the game uses).
  bool isKinematic = true;
  static void Describe(FieldTable<Rigidbody>& t);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

/// What a raycast met.
struct RaycastHit {
  Collider* collider = nullptr;
  /// Where the ray met the surface (the ray's origin when it starts inside).
  glm::vec3 point{0.0f};
  /// The surface normal there (facing back along the ray when it starts inside).
  glm::vec3 normal{0.0f};
  /// World units from the ray's origin.
  float distance = 0.0f;
  /// The transform of the collider's object.
  Transform* transform = nullptr;
};

/// The scene's physics queries.
///
/// After each fixed step it compares the overlaps of every moving body's colliders with every
/// other live collider against the previous step. Only pairs with a collider that changed since
/// the step before (placed anew, another body, just registered or back in the world) are
/// tested again; a pair of two unchanged colliders keeps the answer of the last step, so a pile
/// of resting stars costs the step next to nothing. Each pair that began or ended is reported
/// first to its earlier-registered collider's side, then to the other's; a side is the
/// components of the collider's object and, when the collider's body sits on an ancestor, the
/// components of the body's object: `OnTriggerEnter(other)` / `OnTriggerExit(other)`. Within a
/// step the exits come first, then the enters, each in order of the pair's registration numbers.
/// Colliders of one body never pair up. Reports are collected first and delivered after; a
/// report whose colliders have left the world (or left and come back) meanwhile is skipped, and
/// only live components are told.
///
/// In a frame where the pointer went down, a ray from the main camera through the pointer meets
/// the nearest collider on the default raycast layers; the live components of its object get
/// `OnTap`. Interface elements do not block it.
class PhysicsWorld final : public SceneSystem {
 public:
  explicit PhysicsWorld(Scene& scene) : _scene(scene) {}
  static PhysicsWorld& Of(Scene& scene);

  /// The nearest live collider along `ray` within `maxDistance` whose object's layer is in
  /// `mask` (triggers included); `ignore` (may be null) is skipped, and so are the colliders of
  /// `ignoreBody` (may be null). Equal distances go to the earlier-registered collider. The
  /// direction need not be unit; a zero direction meets nothing.
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
               LayerMask mask = DefaultRaycastLayers, const Collider* ignore = nullptr,
               const Rigidbody* ignoreBody = nullptr) const;

  void AfterFixedStep(float step) override;
  void Taps() override;
  /// Taps reach colliders while enabled (the default). Interface elements never block them, so
  /// a panel that covers the town switches them off while it is open.
  void SetTapsEnabled(bool enabled) { _tapsEnabled = enabled; }
  bool TapsEnabled() const { return _tapsEnabled; }
  void ObjectRemoved(WorldObject& object) override;

  /// Registers a collider (its enable hook does); it takes part from the next fixed step on.
  void Add(Collider& c);
  /// Takes a collider out, dropping its overlaps without reports (its disable hook does).
  void Remove(Collider& c);
  /// Registers a moving body (its enable hook does) and takes it out (its disable hook does).
  void Add(Rigidbody& body);
  void Remove(Rigidbody& body);
  /// The registered colliders, in registration order.
  const std::vector<Collider*>& Colliders() const { return _colliders; }

 private:
  /// Two overlapping colliders, `a` registered before `b`.
  struct Pair {
    Collider* a;
    Collider* b;
    std::uint64_t ra;
    std::uint64_t rb;
    bool operator<(const Pair& o) const { return ra != o.ra ? ra < o.ra : rb < o.rb; }
  };
  /// A collider placed for one step.
  struct Placed {
    Collider* collider;
    Rigidbody* body;
    WorldShape shape;
    Bounds bounds;
    /// Changed since the step before (see `Collider::_restingStep`).
    bool changed;
  };
  struct Report {
    Pair pair;
    Rigidbody* bodyA;
    Rigidbody* bodyB;
    bool enter;
  };

  /// The nearest live registered body on `object` or an ancestor.
  Rigidbody* BodyOf(const WorldObject& object) const;
  void FindOverlaps();
  /// Tests the pairs of the changed collider `_placed[i]` that a step must look at again.
  void TestChanged(std::uint32_t i);
  void Deliver(const Report& report);
  void DeliverSide(const Report& report, Collider& self, Collider& other, Rigidbody* body);
  bool StillIn(const Report& report) const;
  void DropPairsOf(const Collider& c);

  Scene& _scene;
  std::vector<Collider*> _colliders;
  /// Bodies whose enable hook ran, sorted by their object's address for lookups.
  std::vector<Rigidbody*> _bodies;
  /// Counts changes of `_bodies`; starts at 1, so a collider's kept body (version 0) is stale.
  std::uint64_t _bodiesVersion = 1;
  std::uint64_t _nextRegistration = 1;
  /// Numbers the trigger steps, from 1.
  std::uint64_t _step = 0;
  bool _tapsEnabled = true;
  /// Overlapping pairs as of the last step, sorted by registration numbers.
  std::vector<Pair> _overlaps;

  // Working storage of a step, kept between steps so a step does not allocate.
  std::vector<Placed> _placed;
  /// The placed bounds by column: minimum x, y, z, then maximum x, y, z.
  std::vector<float> _boundsColumns[6];
  std::vector<std::uint8_t> _candidates;
  std::vector<std::uint32_t> _changed;
  std::vector<Pair> _current;
  std::vector<Report> _reports;
};

/// `PhysicsWorld::Of(scene).Raycast` for a ray from `origin` along `direction` (need not be unit).
bool Raycast(Scene& scene, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
             float maxDistance = std::numeric_limits<float>::infinity(), LayerMask mask = DefaultRaycastLayers);

/// Registers "BoxCollider", "SphereCollider" and "Rigidbody" with the global component registry.
void RegisterPhysicsComponents();

}  // namespace engine
