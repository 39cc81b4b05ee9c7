#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/SceneState.h"

namespace engine {

class Scene;

/// The light and air of the 3D frame. Colours are display values, 0 to 1. The defaults are the
/// game's own summer day.
struct Atmosphere {
  /// From the town towards the sun.
  glm::vec3 toSun = glm::normalize(glm::vec3(-0.45f, 0.80f, -0.40f));
  glm::vec3 sunColor{0.93f, 0.89f, 0.80f};
  /// The hemisphere ambient: light from the sky above and bounced off the ground below. With
  /// the sun they bring a face turned up to about its own colour.
  glm::vec3 skyAmbient{0.58f, 0.62f, 0.70f};
  glm::vec3 groundAmbient{0.45f, 0.42f, 0.40f};
  /// The sky's gradient by elevation: overhead, a warm haze at the horizon, and below it (what
  /// shows past the edge of the world when the camera looks down).
  glm::vec3 skyTop{0.56f, 0.76f, 0.95f};
  glm::vec3 skyHorizon{0.99f, 0.93f, 0.88f};
  glm::vec3 skyBottom{0.74f, 0.85f, 0.96f};
  /// Distance fog towards `fogColor`: none before `fogStart`, `fogStrength` from `fogEnd`.
  glm::vec3 fogColor{0.86f, 0.91f, 0.97f};
  float fogStart = 45.0f;
  float fogEnd = 140.0f;
  float fogStrength = 0.6f;
};

/// The atmosphere a scene asks its renderer for (a town's season). A renderer takes it up at its
/// next frame whenever `changes` moved on; a scene that never set one keeps the renderer's own.
struct SceneAtmosphere final : SceneState {
  Atmosphere atmosphere;
  /// How many times it was set.
  std::uint64_t changes = 0;

  /// Sets `scene`'s atmosphere.
  static void Set(Scene& scene, const Atmosphere& atmosphere);
};

}  // namespace engine
