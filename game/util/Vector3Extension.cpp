#include "game/util/Vector3Extension.h"

#include "engine/core/Random.h"

namespace game {

glm::vec3 Vector3Extension::Randomize(const glm::vec3& vec, float value, engine::Random& random) {
  const float half = value / 2.0f;
  // One statement per draw: the order of the draws is part of the contract.
  const float rx = random.Range(-half, half);
  const float ry = random.Range(-half, half);
  const float rz = random.Range(-half, half);
  return {vec.x + rx, vec.y + ry, vec.z + rz};
}

}  // namespace game
