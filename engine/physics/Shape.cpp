/*
 * Builds world-space boxes and spheres and answers overlap, nearest-point and ray queries on them
 * without keeping state between calls. The two public queries branch on the shapes' kinds and hand
 * over to a routine for that pairing. These routines rely on what the builders establish: unit
 * axes at right angles, and sizes that are not negative. Ray distances are also true lengths only
 * for a unit direction.
 */
#include "engine/physics/Shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

/// Added to the rotation terms of the box-box test so that near-parallel edges, whose cross
/// product is close to zero, cannot report a separation that is only rounding.
constexpr float kParallelSlack = 1e-6f;
/// Ray direction components below this are treated as parallel to a box face.
constexpr float kParallelRay = 1e-8f;

// Separating-axis test worked in a's frame: `r` holds b's axes as seen from a, and `t` the offset
// between the centres. One axis on which the centres lie farther apart than both boxes reach
// proves a gap. The comparisons are strict so touching counts: aligned boxes of half size 0.5 with
// centres 1 apart give 1 > 1 plus slack, which is false.
bool BoxBox(const WorldShape& a, const WorldShape& b) {
  float r[3][3];
  float absR[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(a.axes[i], b.axes[j]);
      absR[i][j] = std::abs(r[i][j]) + kParallelSlack;
    }
  }
  const glm::vec3 d = b.center - a.center;
  const float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
  const glm::vec3& ea = a.halfExtents;
  const glm::vec3& eb = b.halfExtents;

  // The faces of a, then the faces of b.
  for (int i = 0; i < 3; ++i) {
    const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::abs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + eb[j]) return false;
  }
  // The nine cross products of an edge of a with an edge of b.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      // The cross product is not normalised, because the offset and both reaches carry the same
      // length factor and the comparison is unaffected.
      const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// Compares squared lengths, which spares a square root.
bool SphereTouches(const WorldShape& sphere, const WorldShape& other) {
  const glm::vec3 d = other.ClosestPoint(sphere.center) - sphere.center;
  return glm::dot(d, d) <= sphere.radius * sphere.radius;
}

bool RaycastBox(const WorldShape& box, const Ray& ray, float& distance, glm::vec3& normal) {
  const glm::vec3 offset = ray.origin - box.center;
  // Starting at 0 cuts off what lies behind the origin. A box wholly behind then has `tMax` below
  // `tMin` and misses, and an origin inside leaves `entryAxis` at -1.
  float tMin = 0.0f;
  float tMax = std::numeric_limits<float>::infinity();
  int entryAxis = -1;
  float entrySign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float o = glm::dot(offset, box.axes[i]);
    const float d = glm::dot(ray.direction, box.axes[i]);
    const float e = box.halfExtents[i];
    // Dividing by a near-zero component is avoided here: such a ray stays between the two faces
    // for its whole length or never gets there.
    if (std::abs(d) < kParallelRay) {
      if (o < -e || o > e) return false;
      continue;
    }
    // With half size 1, an origin at -3 and direction +1, the ray enters at 2 and leaves at 4. The
    // hit is the latest entry over the three axes, provided it comes before the earliest exit.
    float tNear = (-e - o) / d;
    float tFar = (e - o) / d;
    // Entering through the face the ray points into: the one on the side it comes from.
    const float sign = d > 0.0f ? -1.0f : 1.0f;
    if (tNear > tFar) std::swap(tNear, tFar);
    if (tNear > tMin) {
      tMin = tNear;
      entryAxis = i;
      entrySign = sign;
    }
    tMax = std::min(tMax, tFar);
    if (tMin > tMax) return false;
  }
  distance = tMin;
  normal = entryAxis < 0 ? -ray.direction : box.axes[entryAxis] * entrySign;
  return true;
}

bool RaycastSphere(const WorldShape& sphere, const Ray& ray, float& distance, glm::vec3& normal) {
  const glm::vec3 m = ray.origin - sphere.center;
  const float c = glm::dot(m, m) - sphere.radius * sphere.radius;
  if (c <= 0.0f) {
    distance = 0.0f;
    normal = -ray.direction;
    return true;
  }
  const float b = glm::dot(m, ray.direction);
  // The origin is outside by now, so a ray heading away from the centre cannot hit.
  if (b > 0.0f) return false;
  const float disc = b * b - c;
  if (disc < 0.0f) return false;
  // The nearer root of the quadratic. A centre 5 ahead with radius 2 gives b = -5, c = 21, disc =
  // 4 and distance 3.
  distance = std::max(0.0f, -b - std::sqrt(disc));
  const glm::vec3 out = ray.GetPoint(distance) - sphere.center;
  const float len = glm::length(out);
  // A sphere of radius 0 can be hit exactly at its centre, which leaves no direction to normalise.
  normal = len > 0.0f ? out / len : -ray.direction;
  return true;
}

}  // namespace

WorldShape WorldShape::Box(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents) {
  WorldShape s;
  s.kind = Kind::Box;
  s.center = center;
  const glm::mat3 m = glm::mat3_cast(rotation);
  for (int i = 0; i < 3; ++i) s.axes[i] = m[i];
  // A negative half size would reverse the limits passed to `std::clamp` in `ClosestPoint`, which
  // requires low <= high.
  s.halfExtents = glm::abs(halfExtents);
  return s;
}

WorldShape WorldShape::Sphere(const glm::vec3& center, float radius) {
  WorldShape s;
  s.kind = Kind::Sphere;
  s.center = center;
  s.radius = std::max(0.0f, radius);
  return s;
}

Bounds WorldShape::WorldBounds() const {
  glm::vec3 reach(radius);
  if (kind == Kind::Box) {
    // Each world axis collects the share of all three box axes: half sizes of 1 turned 45 degrees
    // about z reach about 1.414 in x and y.
    reach = glm::abs(axes[0]) * halfExtents.x + glm::abs(axes[1]) * halfExtents.y + glm::abs(axes[2]) * halfExtents.z;
  }
  return {center - reach, center + reach};
}

glm::vec3 WorldShape::ClosestPoint(const glm::vec3& p) const {
  if (kind == Kind::Sphere) {
    const glm::vec3 d = p - center;
    const float len2 = glm::dot(d, d);
    if (len2 <= radius * radius) return p;
    // The length is greater than the radius here, so it cannot be zero.
    return center + d * (radius / std::sqrt(len2));
  }
  const glm::vec3 d = p - center;
  glm::vec3 q = center;
  for (int i = 0; i < 3; ++i) {
    // Clamps the offset along each box axis separately, which is valid because the axes are
    // perpendicular.
    q += axes[i] * std::clamp(glm::dot(d, axes[i]), -halfExtents[i], halfExtents[i]);
  }
  return q;
}

bool Overlap(const WorldShape& a, const WorldShape& b) {
  using Kind = WorldShape::Kind;
  if (a.kind == Kind::Box && b.kind == Kind::Box) return BoxBox(a, b);
  if (a.kind == Kind::Sphere && b.kind == Kind::Sphere) {
    const glm::vec3 d = b.center - a.center;
    const float reach = a.radius + b.radius;
    return glm::dot(d, d) <= reach * reach;
  }
  if (a.kind == Kind::Sphere) return SphereTouches(a, b);
  return SphereTouches(b, a);
}

// On a miss, `distance` and `normal` keep the values the caller passed in.
bool Raycast(const WorldShape& shape, const Ray& ray, float& distance, glm::vec3& normal) {
  return shape.kind == WorldShape::Kind::Box ? RaycastBox(shape, ray, distance, normal)
                                             : RaycastSphere(shape, ray, distance, normal);
}

}  // namespace engine
