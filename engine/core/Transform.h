#pragma once

#include <cstddef>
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
/// chain on every read. Children are kept in sibling order; the transform does not own them
/// (the scene owns every object).
class Transform {
 public:
  explicit Transform(WorldObject& owner) : _owner(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  WorldObject& Object() const { return *_owner; }

  glm::vec3 LocalPosition() const { return _localPosition; }
  void SetLocalPosition(const glm::vec3& p) { _localPosition = p; }
  glm::quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const glm::quat& q) { _localRotation = glm::normalize(q); }
  glm::vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);
  glm::vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(const glm::vec3& s) { _localScale = s; }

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
  glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }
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
  /// A descendant by a path of child names separated by '/', or null.
  Transform* Find(std::string_view path) const;

 private:
  friend class Scene;
  void DetachFromParent();

  WorldObject* _owner;
  glm::vec3 _localPosition{0.0f};
  glm::quat _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 _localScale{1.0f};
  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
};

/// Quaternion from Euler angles in degrees (z, then x, then y).
glm::quat EulerToQuat(const glm::vec3& degrees);
/// Euler angles in degrees (each in [0, 360)) of a quaternion, inverse of `EulerToQuat`.
glm::vec3 QuatToEuler(const glm::quat& q);

}  // namespace engine
