#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {
class Random;
}

namespace game {

/// Small value helpers on 3D vectors. Every operation returns a new vector.
class Vector3Extension {
 public:
  static glm::vec3 ResetX(const glm::vec3& vec) { return {0.0f, vec.y, vec.z}; }
  static glm::vec3 ResetY(const glm::vec3& vec) { return {vec.x, 0.0f, vec.z}; }
  static glm::vec3 ResetZ(const glm::vec3& vec) { return {vec.x, vec.y, 0.0f}; }
  static glm::vec2 XY(const glm::vec3& vec) { return {vec.x, vec.y}; }
  static glm::vec2 XZ(const glm::vec3& vec) { return {vec.x, vec.z}; }

  /// `vec` with each component moved by a uniform draw from [-value / 2, value / 2], both ends
  /// included. Draws are taken from `random` in the order x, y, z.
  static glm::vec3 Randomize(const glm::vec3& vec, float value, engine::Random& random);

  static glm::vec3 Mul(const glm::vec3& vec, const glm::vec3& multiplier) { return vec * multiplier; }
  static glm::vec3 Mul(const glm::vec3& vec, float x, float y, float z) { return {vec.x * x, vec.y * y, vec.z * z}; }
};

}  // namespace game
