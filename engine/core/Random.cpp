#include "engine/core/Random.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace engine {

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(_engine);
}

float Random::Range(float min, float max) {
  // 2^24 + 1 equally spaced steps from 0 to 1 inclusive, so both ends can come out.
  constexpr std::uint32_t kSteps = 1u << 24;
  std::uniform_int_distribution<std::uint32_t> d(0, kSteps);
  const std::uint32_t step = d(_engine);
  // min + (max - min) need not round back onto max: give the top step max itself, and keep the
  // steps below it from rounding past it.
  if (step == kSteps) return max;
  const float v = min + (max - min) * (static_cast<float>(step) / static_cast<float>(kSteps));
  return min <= max ? std::min(v, max) : std::max(v, max);
}

glm::vec3 Random::InsideUnitSphere() {
  for (;;) {
    const glm::vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

}  // namespace engine
