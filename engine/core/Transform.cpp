/*
 * Computes and caches the local and world pose of objects in a parent tree. World matrices and
 * rotations are built on demand by walking up the parent links, and a change invalidates them by
 * walking down the children. The downward walk stops at untracked transforms, so a reader must
 * call `Track` before it stores a world cache. World setters convert their argument into the
 * parent's space and go through the local setters, which drop the caches. Re-parenting also
 * updates the owner's active state.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "engine/core/WorldObject.h"

namespace engine {

namespace {

float Wrap360(float degrees) {
  // `fmod` keeps the sign, so -30 stays -30 here and becomes 330 on the next line.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative such as -1e-9 rounds to exactly 360 when 360 is added; this brings it back to
  // 0, keeping the range half-open.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

}  // namespace

glm::quat EulerToQuat(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  // The rightmost factor acts first. `QuatToEuler` extracts in the same Y-X-Z order, so the two
  // must change together.
  return glm::normalize(qy * qx * qz);
}

glm::vec3 QuatToEuler(const glm::quat& q) {
  float y = 0, x = 0, z = 0;
  glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::vec3 Transform::LocalEulerAngles() const { return QuatToEuler(_localRotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
  _localRotation = EulerToQuat(degrees);
  Changed();
}

void Transform::WorldChanged() const {
  // An untracked transform's subtree is untracked too, and holds no world caches.
  if (!_tracked) return;
  _tracked = false;
  // Only a tracked transform counts, so several changes between two reads of the stamp raise it
  // once, which is enough to make it differ.
  ++_poseStamp;
  // The local matrix depends on this transform's own values alone, so it survives an ancestor's
  // change; `Changed` clears it beforehand when those values are new.
  _cached &= kLocalMatrix;
  for (const Transform* c : _children) c->WorldChanged();
}

void Transform::Track() const {
  if (_tracked) return;
  // Ancestors are marked first, because `WorldChanged` starting at an unmarked one would return
  // before reaching this transform.
  if (_parent != nullptr) _parent->Track();
  _tracked = true;
}

glm::mat4 Transform::LocalMatrix() const {
  if ((_cached & kLocalMatrix) == 0) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), _localPosition);
    m *= glm::mat4_cast(_localRotation);
    _localMatrix = glm::scale(m, _localScale);
    _cached |= kLocalMatrix;
  }
  return _localMatrix;
}

glm::mat4 Transform::LocalToWorld() const {
  if ((_cached & kLocalToWorld) == 0) {
    // Multiplied from this transform up, each parent's matrix on the left.
    glm::mat4 m = LocalMatrix();
    for (const Transform* p = _parent; p != nullptr; p = p->_parent) m = p->LocalMatrix() * m;
    // Without this, a later change to an ancestor could stop short of this transform and leave the
    // stored matrix stale.
    Track();
    _localToWorld = m;
    _cached |= kLocalToWorld;
  }
  return _localToWorld;
}

glm::mat4 Transform::WorldToLocal() const {
  if ((_cached & kWorldToLocal) == 0) {
    const glm::mat4 toWorld = LocalToWorld();
    _worldToLocal = glm::inverse(toWorld);
    _cached |= kWorldToLocal;
  }
  return _worldToLocal;
}

glm::vec3 Transform::Position() const {
  if (_parent == nullptr) return _localPosition;
  return glm::vec3(_parent->LocalToWorld() * glm::vec4(_localPosition, 1.0f));
}

void Transform::SetPosition(const glm::vec3& p) {
  SetLocalPosition(_parent == nullptr ? p : glm::vec3(_parent->WorldToLocal() * glm::vec4(p, 1.0f)));
}

glm::quat Transform::Rotation() const {
  if ((_cached & kRotation) == 0) {
    glm::quat q = _localRotation;
    // Only rotations are multiplied, so scale in the chain never distorts the result.
    for (const Transform* p = _parent; p != nullptr; p = p->_parent) q = p->_localRotation * q;
    Track();
    _rotation = q;
    _cached |= kRotation;
  }
  return _rotation;
}

void Transform::SetRotation(const glm::quat& q) {
  SetLocalRotation(_parent == nullptr ? q : glm::inverse(_parent->Rotation()) * q);
}

glm::vec3 Transform::EulerAngles() const { return QuatToEuler(Rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }

glm::vec3 Transform::LossyScale() const {
  glm::vec3 s = _localScale;
  for (const Transform* p = _parent; p != nullptr; p = p->_parent) s *= p->_localScale;
  return s;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(LocalToWorld() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(WorldToLocal() * glm::vec4(p, 1.0f));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
  const glm::vec3 dir = target - Position();
  // A target within about 1e-6 units gives no usable direction, and normalizing a zero vector
  // would yield NaN; the rotation is left as it is.
  if (glm::dot(dir, dir) < 1e-12f) return;
  // quatLookAtLH builds a rotation whose +z axis is the direction, matching our forward axis.
  SetRotation(glm::quatLookAtLH(glm::normalize(dir), up));
}

void Transform::DetachFromParent() {
  if (_parent == nullptr) return;
  auto& siblings = _parent->_children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  _parent = nullptr;
  Changed();
  _owner->RefreshActiveInHierarchy();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == _parent) return;
  // Refuses a parent inside this transform's own subtree: the cycle would make every walk up the
  // chain endless.
  if (parent == this || (parent != nullptr && parent->IsChildOf(*this))) return;
  const bool wasActive = _owner->ActiveInHierarchy();
  // The world pose must be read before detaching, while the old parent chain still defines it.
  const glm::vec3 worldPos = Position();
  const glm::quat worldRot = Rotation();
  const glm::vec3 worldScale = LossyScale();
  DetachFromParent();
  _parent = parent;
  Changed();
  if (parent != nullptr) parent->_children.push_back(this);
  _owner->RefreshActiveInHierarchy();
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 ps = parent != nullptr ? parent->LossyScale() : glm::vec3(1.0f);
    // World scale 6 under a parent scale of 2 gives local 3; an axis where the parent's scale is 0
    // gets 0 instead of a division by zero.
    _localScale = glm::vec3(ps.x != 0 ? worldScale.x / ps.x : 0.0f, ps.y != 0 ? worldScale.y / ps.y : 0.0f,
                            ps.z != 0 ? worldScale.z / ps.z : 0.0f);
    Changed();
  }
  // Runs last, so enable and disable transitions see the new parent and the final pose.
  _owner->OnHierarchyActiveMaybeChanged(wasActive);
}

int Transform::SiblingIndex() const {
  if (_parent == nullptr) return 0;
  const auto& s = _parent->_children;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (_parent == nullptr) return;
  auto& s = _parent->_children;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // The index counts positions after removal: moving A to 2 in A, B, C leaves B, C and inserts at
  // the end, giving B, C, A.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

// Relies on the clamp in `SetSiblingIndex` to turn the huge index into the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* p = this; p != nullptr; p = p->_parent) {
    if (p == &ancestor) return true;
  }
  return false;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty() && current != nullptr) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" and "a/b/" work like "a/b"; an empty path returns this
    // transform.
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // Stepping above a root gives null, which ends the loop and is returned.
      current = current->_parent;
      continue;
    }
    const Transform* next = nullptr;
    for (const Transform* c : current->_children) {
      if (c->_owner->Name() == name) {
        next = c;
        break;
      }
    }
    current = next;
  }
  return const_cast<Transform*>(current);
}

}  // namespace engine
