/*
 * Carries an object along a world-space spline by advancing a wrapped fraction of its length.
 * Update turns speed and frame time into a step, and Place reads point and tangent from the path
 * and writes them to the transform. The spline is built on first use and kept, so later changes to
 * the points or the path's transform show only after Rebuild().
 */
#include "engine/path/PathFollower.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {

/// A fraction wrapped into [0, 1); anything not finite is the start.
double WrapFraction(double f) {
  if (!std::isfinite(f)) return 0.0;
  f -= std::floor(f);
  // A tiny negative fraction rounds up to 1 after the subtraction.
  return f < 1.0 ? f : 0.0;
}

/// Below this horizontal share of the unit tangent the path counts as vertical.
constexpr float kMinHorizontal = 1e-4f;

}  // namespace

void RegisterPathComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<SplinePath>("SplinePath");
  r.Register<PathFollower>("PathFollower");
}

void SplinePath::Describe(FieldTable<SplinePath>& t) {
  t.Field("points", &SplinePath::points).Field("closed", &SplinePath::closed);
}

const CatmullRomSpline& SplinePath::Spline() const {
  if (!_built) {
    const Transform& transform = GetTransform();
    std::vector<glm::vec3> world;
    world.reserve(points.size());
    for (const glm::vec3& p : points) {
      const glm::vec3 w = transform.TransformPoint(p);
      // Compared exactly, and after the transform: on a closed path A, A, B, A becomes A, B.
      if (world.empty() || w != world.back()) world.push_back(w);
    }
    if (closed && world.size() > 1 && world.back() == world.front()) world.pop_back();
    _spline = CatmullRomSpline(std::move(world), closed);
    _built = true;
  }
  return _spline;
}

void SplinePath::Rebuild() {
  _built = false;
  Spline();
}

void PathFollower::Describe(FieldTable<PathFollower>& t) {
  t.Field("path", &PathFollower::path)
      .Field("followSpeed", &PathFollower::followSpeed)
      .Field("startPosition", &PathFollower::startPosition)
      .Field("faceAlongPath", &PathFollower::faceAlongPath);
}

float PathFollower::Length() const { return path != nullptr ? path->Length() : 0.0f; }

void PathFollower::SetPosition(double fraction) {
  _position = WrapFraction(fraction);
  _positionSet = true;
  Place();
}

void PathFollower::Awake() {
  if (!_positionSet) SetPosition(startPosition);
}

void PathFollower::Update() {
  const float length = Length();
  if (length <= 0.0f) return;
  // On a path of length 20, speed 5 over 0.1 s adds 0.025, so 0.99 wraps to 0.015. The return
  // above keeps the division away from zero length.
  _position = WrapFraction(_position + static_cast<double>(followSpeed) * DeltaTime() / length);
  Place();
}

void PathFollower::Place() {
  if (path == nullptr) return;
  const CatmullRomSpline& spline = path->Spline();
  if (spline.Points().empty()) return;
  Transform& transform = GetTransform();
  transform.SetPosition(spline.PointAt(_position));
  // A path of one point has no length: it still places the object but leaves its rotation alone.
  if (!faceAlongPath || spline.Length() <= 0.0f) return;
  const glm::vec3 tangent = spline.TangentAt(_position);
  // A tangent parallel to world up leaves the look rotation without a defined sideways axis.
  if (glm::length(glm::vec2(tangent.x, tangent.z)) < kMinHorizontal) return;
  // quatLookAtLH turns +z onto the direction, our forward axis.
  transform.SetRotation(glm::quatLookAtLH(tangent, glm::vec3(0, 1, 0)));
}

}  // namespace engine
