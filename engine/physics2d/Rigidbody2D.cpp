/*
 * Moves a body in the x/y plane by gathering forces and turning them into velocity and pose once
 * per fixed step. The pose lives in the object's transform and is read afresh by each query, while
 * velocities and pending forces are kept in the body. Mass properties are recomputed from the
 * collider list on each call, so added shapes count at once. Angles and angular velocity are in
 * degrees, and torque and inertia work in radians, with the conversion made in
 * `AngularVelocityChange`.
 */
#include "engine/physics2d/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

glm::vec2 Rotate(const glm::vec2& v, float degrees) {
  const float r = glm::radians(degrees);
  const float c = std::cos(r);
  const float s = std::sin(r);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

/// The z of the 3D cross product: positive when `b` lies counter-clockwise of `a`.
float Cross(const glm::vec2& a, const glm::vec2& b) { return a.x * b.y - a.y * b.x; }

}  // namespace

// Velocities stay as they are; inertia follows the new mass, since it is computed on demand.
void Rigidbody2D::SetMass(float mass) { _mass = std::max(mass, kMinMass); }

void Rigidbody2D::AddCircle(const glm::vec2& center, float radius) {
  // The radius fills both components of `extent`, but only x is read for circles.
  _colliders.push_back({Shape::Kind::Circle, center, glm::vec2(std::max(radius, 0.0f))});
}

void Rigidbody2D::AddBox(const glm::vec2& center, const glm::vec2& size) {
  _colliders.push_back({Shape::Kind::Box, center, glm::max(size, glm::vec2(0.0f))});
}

glm::vec2 Rigidbody2D::Position() const {
  const glm::vec3 p = GetTransform().Position();
  return {p.x, p.y};
}

float Rigidbody2D::Rotation() const { return QuatToEuler(GetTransform().Rotation()).z; }

glm::vec2 Rigidbody2D::ToWorld(const glm::vec2& local) const { return Position() + Rotate(local, Rotation()); }

// Undoes `ToWorld` in reverse order: the position comes off first, then the turn.
glm::vec2 Rigidbody2D::ToLocal(const glm::vec2& world) const { return Rotate(world - Position(), -Rotation()); }

// Area-weighted mean of the shape centres, in which overlapping area counts once per shape. A 2 by
// 1 box at x = 0 and a 1 by 1 box at x = 3 balance at x = 3 / 3 = 1.
glm::vec2 Rigidbody2D::LocalCenterOfMass() const {
  glm::vec2 weighted(0.0f);
  float area = 0.0f;
  for (const Shape& s : _colliders) {
    const float a = s.kind == Shape::Kind::Circle ? std::numbers::pi_v<float> * s.extent.x * s.extent.x
                                                  : s.extent.x * s.extent.y;
    weighted += a * s.center;
    area += a;
  }
  return area > 0.0f ? weighted / area : glm::vec2(0.0f);
}

glm::vec2 Rigidbody2D::WorldCenterOfMass() const { return ToWorld(LocalCenterOfMass()); }

float Rigidbody2D::Inertia() const {
  // Each shape's own inertia per unit mass, moved to the centre of mass (parallel axes), with the
  // body's mass shared out by area.
  const glm::vec2 com = LocalCenterOfMass();
  float area = 0.0f;
  float areaTimesInertia = 0.0f;
  for (const Shape& s : _colliders) {
    float a = 0.0f;
    float own = 0.0f;
    if (s.kind == Shape::Kind::Circle) {
      a = std::numbers::pi_v<float> * s.extent.x * s.extent.x;
      own = 0.5f * s.extent.x * s.extent.x;
    } else {
      a = s.extent.x * s.extent.y;
      own = glm::dot(s.extent, s.extent) / 12.0f;
    }
    const glm::vec2 arm = s.center - com;
    // For those two boxes and mass 3, the terms are 2 * (5/12 + 1) and 1 * (2/12 + 4), 7 in total;
    // 3 * 7 / 3 gives an inertia of 7.
    areaTimesInertia += a * (own + glm::dot(arm, arm));
    area += a;
  }
  return area > 0.0f ? _mass * areaTimesInertia / area : 0.0f;
}

glm::vec2 Rigidbody2D::ClosestPoint(const glm::vec2& point) const {
  if (_colliders.empty()) return Position();
  const glm::vec2 local = ToLocal(point);
  glm::vec2 best = local;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (const Shape& s : _colliders) {
    glm::vec2 candidate;
    if (s.kind == Shape::Kind::Circle) {
      const glm::vec2 offset = local - s.center;
      const float length = glm::length(offset);
      const float radius = s.extent.x;
      // The division happens only when `length` exceeds a radius of at least 0, so it is never by
      // zero.
      candidate = length <= radius ? local : s.center + offset * (radius / length);
    } else {
      const glm::vec2 half = s.extent * 0.5f;
      candidate = glm::clamp(local, s.center - half, s.center + half);
    }
    const float distance = glm::length(candidate - local);
    // Returns the caller's own value, free of the rounding a trip through local space would add.
    // No other shape can be nearer.
    if (distance == 0.0f) return point;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return ToWorld(best);
}

void Rigidbody2D::AddForce(const glm::vec2& force, ForceMode2D mode) {
  // The lever arm is zero at the centre of mass, so this adds no torque.
  AddForceAtPosition(force, WorldCenterOfMass(), mode);
}

float Rigidbody2D::AngularVelocityChange(float angularImpulse) const {
  const float inertia = Inertia();
  // Without collider area there is no inertia to divide by, and the body keeps its angular
  // velocity.
  if (inertia <= 0.0f) return 0.0f;
  return glm::degrees(angularImpulse / inertia);
}

void Rigidbody2D::AddForceAtPosition(const glm::vec2& force, const glm::vec2& point, ForceMode2D mode) {
  // The arm is taken from the pose at the time of the call: a force of (0, 2) applied 3 units to
  // the right of the centre of mass gives a torque of 6.
  const float torque = Cross(point - WorldCenterOfMass(), force);
  switch (mode) {
    case ForceMode2D::Force:
      _force += force;
      _torque += torque;
      break;
    case ForceMode2D::Impulse:
      _velocity += force / _mass;
      _angularVelocity += AngularVelocityChange(torque);
      break;
  }
}

void Rigidbody2D::FixedUpdate() {
  const float dt = Scene::kFixedStep;
  _velocity += _force / _mass * dt;
  _angularVelocity += AngularVelocityChange(_torque * dt);
  // Cleared so that a force acts for one step only; a steady push must be added again before each
  // step.
  _force = glm::vec2(0.0f);
  _torque = 0.0f;

  // The centre of mass travels with the velocity and the origin swings round it.
  const glm::vec2 com = WorldCenterOfMass();
  const float turn = _angularVelocity * dt;
  // Uses the velocities just updated, and reads the old pose before it is overwritten below. With
  // the centre of mass 1 to the right of the origin, no velocity and a 90 degree turn, the arm
  // (-1, 0) becomes (0, -1), so the origin moves by (1, -1).
  const glm::vec2 origin = com + _velocity * dt + Rotate(Position() - com, turn);
  Transform& t = GetTransform();
  t.SetPosition({origin.x, origin.y, t.Position().z});
  // Multiplying on the right turns the object about its own z axis and builds on its existing
  // rotation.
  t.SetRotation(t.Rotation() * glm::angleAxis(glm::radians(turn), glm::vec3(0.0f, 0.0f, 1.0f)));
}

}  // namespace engine
