#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace engine {

/// How a force given to a 2D body changes its motion.
enum class ForceMode2D {
  /// Newtons: accumulated, and applied over the next physics step.
  Force,
  /// Newton-seconds: changes the velocities at once.
  Impulse,
};

/// A minimal 2D rigid body in the world's x/y plane: mass, velocities, circle and box colliders,
/// and forces. It integrates its own motion in the physics step and has no contacts with other
/// bodies and no gravity.
///
/// The body's 2D pose is its object's world position x/y and its turn about z (the z Euler
/// angle, degrees); the object's other turns and its scale are ignored. Positive angles and
/// angular velocities turn +x towards +y. Colliders are in the body's local frame; the mass is
/// spread evenly over their area, which gives the centre of mass and the rotational inertia.
class Rigidbody2D : public Component {
 public:
  /// Masses below this count as this, so forces never divide by zero.
  static constexpr float kMinMass = 1e-4f;

  /// Kilograms.
  float Mass() const { return _mass; }
  void SetMass(float mass);
  /// World units per second.
  glm::vec2 Velocity() const { return _velocity; }
  void SetVelocity(const glm::vec2& velocity) { _velocity = velocity; }
  /// Degrees per second.
  float AngularVelocity() const { return _angularVelocity; }
  void SetAngularVelocity(float degreesPerSecond) { _angularVelocity = degreesPerSecond; }

  /// A circle collider centred at `center` (local), radius clamped to at least 0.
  void AddCircle(const glm::vec2& center, float radius);
  /// A box collider centred at `center` (local), axis-aligned in the body's frame, with full
  /// width and height `size`, each clamped to at least 0.
  void AddBox(const glm::vec2& center, const glm::vec2& size);
  std::size_t ColliderCount() const { return _colliders.size(); }

  /// World position (x, y) of the body's origin.
  glm::vec2 Position() const;
  /// Turn about z in degrees.
  float Rotation() const;
  /// The centre of the colliders' area in world space; the body's position without colliders.
  glm::vec2 WorldCenterOfMass() const;
  /// Rotational inertia about the centre of mass, kg·units². Zero for a body without collider
  /// area: such a body does not turn.
  float Inertia() const;

  /// The point of the body's colliders nearest to the world `point`: `point` itself when it is
  /// inside one; the body's position when it has no colliders.
  glm::vec2 ClosestPoint(const glm::vec2& point) const;

  /// Pushes the body at its centre of mass.
  void AddForce(const glm::vec2& force, ForceMode2D mode = ForceMode2D::Force);
  /// Pushes the body at the world `point`; the lever arm from the centre of mass gives a torque.
  void AddForceAtPosition(const glm::vec2& force, const glm::vec2& point, ForceMode2D mode = ForceMode2D::Force);
  /// Force and torque (N·units) gathered for the next physics step.
  glm::vec2 PendingForce() const { return _force; }
  float PendingTorque() const { return _torque; }

 protected:
  /// Applies the gathered forces to the velocities, then moves and turns the body about its
  /// centre of mass (semi-implicit Euler).
  void FixedUpdate() override;

 private:
  struct Shape {
    enum class Kind { Circle, Box } kind;
    glm::vec2 center;
    /// Radius for a circle; full width and height for a box.
    glm::vec2 extent;
  };

  glm::vec2 ToWorld(const glm::vec2& local) const;
  glm::vec2 ToLocal(const glm::vec2& world) const;
  glm::vec2 LocalCenterOfMass() const;
  /// Degrees per second gained from an angular impulse (N·units·s).
  float AngularVelocityChange(float angularImpulse) const;

  float _mass = 1.0f;
  glm::vec2 _velocity{0.0f};
  float _angularVelocity = 0.0f;
  glm::vec2 _force{0.0f};
  float _torque = 0.0f;
  std::vector<Shape> _colliders;
};

}  // namespace engine
