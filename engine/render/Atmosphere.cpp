/*
 * Copies the given atmosphere into the scene's own state and counts the change, even when the
 * values are equal.
 */
#include "engine/render/Atmosphere.h"

#include "engine/core/Scene.h"

namespace engine {

void SceneAtmosphere::Set(Scene& scene, const Atmosphere& atmosphere) {
  SceneAtmosphere& state = scene.State<SceneAtmosphere>();
  state.atmosphere = atmosphere;
  ++state.changes;
}

}  // namespace engine
