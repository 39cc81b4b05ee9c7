/*
 * Looks up the scene's audio output on each call, so no pointer is kept.
 */
#include "game/core/Sounds.h"

#include <string>

#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"

namespace game {

void PlaySound(engine::Scene& scene, const char* clip) {
  if (engine::AudioOut* out = scene.Audio()) out->Play(clip);
}

}  // namespace game
