#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/math/Ray.h"

namespace engine {

/// An axis-aligned box in world space.
struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  /// Touching counts.
  bool Overlaps(const Bounds& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

/// A collider's shape as it stands in the world at one moment: an oriented box or a sphere, in
/// world units. A plain value, so a query can place every shape once and test it many times.
struct WorldShape {
  enum class Kind { Box, Sphere };

  Kind kind = Kind::Box;
  glm::vec3 center{0.0f};
  /// The box's local x, y and z axes in the world, unit length.
  glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  /// Half the box's size along each of `axes`, never negative.
  glm::vec3 halfExtents{0.0f};
  /// The sphere's radius, never negative.
  float radius = 0.0f;

  /// `rotation` must be of unit length; `halfExtents` may be negative (mirrored) and count as
  /// their size.
  static WorldShape Box(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents);
  static WorldShape Sphere(const glm::vec3& center, float radius);

  Bounds WorldBounds() const;
  /// The point of the shape nearest `p` (`p` itself when inside).
  glm::vec3 ClosestPoint(const glm::vec3& p) const;
};

/// Whether two shapes overlap; touching counts. Boxes are tested on the separating axes, a
/// sphere against a box by the box's closest point to its centre.
bool Overlap(const WorldShape& a, const WorldShape& b);

/// Distance along `ray` (unit direction) to where it first meets `shape`, and the surface normal
/// there. A ray starting inside meets the shape at distance 0, with the normal facing back along
/// the ray.
bool Raycast(const WorldShape& shape, const Ray& ray, float& distance, glm::vec3& normal);

}  // namespace engine
