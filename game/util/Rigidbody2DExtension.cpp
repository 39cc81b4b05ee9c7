#include "game/util/Rigidbody2DExtension.h"

#include <glm/geometric.hpp>

namespace game {

void Rigidbody2DExtension::AddExplosionForce(engine::Rigidbody2D& rb, float explosionForce,
                                             const glm::vec2& explosionPosition, float explosionRadius,
                                             engine::ForceMode2D mode) {
  const glm::vec2 point = rb.ClosestPoint(explosionPosition);
  const glm::vec2 offset = point - explosionPosition;
  const float dist = glm::length(offset);
  // `dist >= radius` also covers a radius of zero or less, so the falloff never divides by zero.
  if (dist >= explosionRadius || dist == 0.0f) return;
  const glm::vec2 direction = offset / dist;
  rb.AddForceAtPosition(direction * (1.0f - dist / explosionRadius) * explosionForce, point, mode);
}

}  // namespace game
