#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace game {

/// Vectors with every component set to one value.
class VectorCreator {
 public:
  static glm::vec2 Vector2(float value) { return glm::vec2(value); }
  static glm::vec3 Vector3(float value) { return glm::vec3(value); }
};

}  // namespace game
