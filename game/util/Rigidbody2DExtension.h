#pragma once

#include <glm/vec2.hpp>

#include "engine/physics2d/Rigidbody2D.h"

namespace game {

/// Force helpers on a 2D body.
class Rigidbody2DExtension {
 public:
  /// Pushes `rb` away from `explosionPosition`, at the point of its colliders nearest to the
  /// explosion, with `explosionForce` falling off linearly to nothing at `explosionRadius`.
  /// Nothing happens at or beyond the radius, nor when the nearest point is the explosion's own
  /// position (an explosion inside the body has no direction to push in).
  static void AddExplosionForce(engine::Rigidbody2D& rb, float explosionForce, const glm::vec2& explosionPosition,
                                float explosionRadius, engine::ForceMode2D mode);
};

}  // namespace game
