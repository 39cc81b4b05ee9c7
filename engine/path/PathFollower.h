#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/math/Spline.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// A closed path through designer points (in the path object's local space), drawn as a
/// centripetal Catmull-Rom spline and measured by arc length. The path is built once, when
/// first used, in world space; a point repeating the one before it (or, on a closed path, the
/// first) is left out, since a zero-length span kinks the curve.
class SplinePath : public Component {
 public:
  std::vector<glm::vec3> points;
  bool closed = true;

  static void Describe(FieldTable<SplinePath>& t);

  /// The spline in world space.
  const CatmullRomSpline& Spline() const;
  float Length() const { return Spline().Length(); }
  /// Builds the spline again (after the points or the path object moved).
  void Rebuild();

 private:
  mutable CatmullRomSpline _spline;
  mutable bool _built = false;
};

/// Moves its object along a `SplinePath` at `followSpeed` world units per second (negative runs
/// backwards), every frame tick, facing along the path with world up. The position along the
/// path is a fraction 0..1 that wraps; equal fractions are equal distances, so a lap takes
/// `Length() / |followSpeed|` seconds. The object is placed by its world position.
class PathFollower : public Component {
 public:
  SplinePath* path = nullptr;
  float followSpeed = 0.0f;
  /// Where the object starts, as a fraction of the path.
  double startPosition = 0.0;
  /// Turn the object so its forward axis (+z) follows the path's tangent, the direction of
  /// growing fraction, with world up. Where the tangent is vertical the rotation is kept.
  bool faceAlongPath = true;

  static void Describe(FieldTable<PathFollower>& t);

  /// The position along the path, a fraction in [0, 1).
  double Position() const { return _position; }
  /// Moves the object to a fraction of the path (wrapped into [0, 1)) at once. Set before the
  /// creation hook (a restored save), it wins over `startPosition`.
  void SetPosition(double fraction);
  float FollowSpeed() const { return followSpeed; }
  void SetFollowSpeed(float speed) { followSpeed = speed; }
  /// The path's length in world units (0 without a path).
  float Length() const;

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Place();
  double _position = 0.0;
  bool _positionSet = false;
};

void RegisterPathComponents();

}  // namespace engine
