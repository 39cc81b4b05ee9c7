#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class WorldObject;

/// Position, rotation and scale of a world object, relative to its parent.
///
/// Coordinates are left-handed: x right, y up, z forward. Euler angles are degrees, applied
/// about z first, then x, then y (roll, pitch, yaw). World values are derived from the parent
/// chain, and kept until this transform or an ancestor changes. Children are kept in sibling
/// order; the transform does not own them (the scene owns every object).
class Transform {
 public:
  explicit Transform(WorldObject& owner) : _owner(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  WorldObject& Object() const { return *_owner; }

  glm::vec3 LocalPosition() const { return _localPosition; }
  // A value set to exactly what it is (the layout does this every frame) keeps every cache.
  void SetLocalPosition(const glm::vec3& p) {
    if (Same(p, _localPosition)) return;
    _localPosition = p;
    Changed();
  }
  glm::quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const glm::quat& q) {
    const glm::quat n = glm::normalize(q);
    if (Same(n, _localRotation)) return;
    _localRotation = n;
    Changed();
  }
  glm::vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);
  glm::vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(const glm::vec3& s) {
    if (Same(s, _localScale)) return;
    _localScale = s;
    Changed();
  }

  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& p);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& q);
  glm::vec3 EulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  /// World scale, ignoring any shear from rotated, non-uniformly scaled parents.
  glm::vec3 LossyScale() const;

  glm::mat4 LocalMatrix() const;
  glm::mat4 LocalToWorld() const;
  glm::mat4 WorldToLocal() const;
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const { return Rotation() * d; }

  glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }

  /// Turns the transform so that its forward axis points at `target`, keeping `up` up.
  void LookAt(const glm::vec3& target, const glm::vec3& up = {0, 1, 0});

  Transform* Parent() const { return _parent; }
  /// Re-parents this transform (null: the scene root). With `worldPositionStays` the world pose
  /// is kept; otherwise the local values are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  std::size_t ChildCount() const { return _children.size(); }
  Transform* Child(std::size_t index) const { return _children.at(index); }
  const std::vector<Transform*>& Children() const { return _children; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  bool IsChildOf(const Transform& ancestor) const;
  /// A number that stays the same between two reads exactly when neither this transform nor any
  /// of its ancestors changed (local values or parent) in between: lets a caller keep values it
  /// derived from the world pose.
  std::uint64_t PoseStamp() const {
    Track();
    return _poseStamp;
  }

  /// A descendant by a path of child names separated by '/', or null.
  Transform* Find(std::string_view path) const;

 private:
  friend class Scene;
  /// Bit for bit the same value (a -0 is not a 0, and a NaN is never the same).
  template <class V>
  static bool Same(const V& a, const V& b) {
    return std::memcmp(&a, &b, sizeof(V)) == 0 && a == b;
  }
  void DetachFromParent();
  /// The local values or the parent changed: drops this transform's caches and its subtree's.
  void Changed() {
    _cached &= static_cast<std::uint8_t>(~kLocalMatrix);
    WorldChanged();
  }
  void WorldChanged() const;
  /// Makes sure that a change anywhere up the chain reaches this transform (an untracked
  /// transform's ancestors need not tell it).
  void Track() const;

  // Bits of `_cached`.
  static constexpr std::uint8_t kLocalMatrix = 1, kLocalToWorld = 2, kRotation = 4, kWorldToLocal = 8;

  WorldObject* _owner;
  glm::vec3 _localPosition{0.0f};
  glm::quat _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 _localScale{1.0f};
  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
  // Caches. A tracked transform's ancestors are all tracked; only a tracked transform holds world
  // caches, and any change up its chain untracks it and its whole subtree.
  mutable glm::mat4 _localMatrix{1.0f};
  mutable glm::mat4 _localToWorld{1.0f};
  mutable glm::mat4 _worldToLocal{1.0f};
  mutable glm::quat _rotation{1.0f, 0.0f, 0.0f, 0.0f};
  mutable std::uint64_t _poseStamp = 0;
  mutable std::uint8_t _cached = 0;
  mutable bool _tracked = false;
};

/// Quaternion from Euler angles in degrees (z, then x, then y).
glm::quat EulerToQuat(const glm::vec3& degrees);
/// Euler angles in degrees (each in [0, 360)) of a quaternion, inverse of `EulerToQuat`.
glm::vec3 QuatToEuler(const glm::quat& q);

}  // namespace engine
