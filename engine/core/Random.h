#pragma once

#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

namespace engine {

/// The scene's one seeded random source.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : _engine(seed) {}
  void Seed(std::uint64_t seed) { _engine.seed(seed); }

  /// An integer in [min, maxExclusive); `min` when the range is empty.
  int Range(int min, int maxExclusive);
  /// A float in [min, max], both ends included.
  float Range(float min, float max);
  /// A uniformly distributed point inside the unit sphere.
  glm::vec3 InsideUnitSphere();

 private:
  std::mt19937_64 _engine;
};

}  // namespace engine
