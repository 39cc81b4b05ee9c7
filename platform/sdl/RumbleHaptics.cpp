/*
 * Opens the first haptic device at construction and plays a weaker or stronger rumble per preset.
 * A null `_haptic` means no usable device, which turns `Play` into a no-op.
 */
#include "platform/sdl/RumbleHaptics.h"

#include <SDL.h>

namespace platform::sdl {

RumbleHaptics::RumbleHaptics() {
  _subsystem = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  if (!_subsystem || SDL_NumHaptics() <= 0) return;
  _haptic = SDL_HapticOpen(0);
  if (_haptic == nullptr) return;
  if (SDL_HapticRumbleSupported(_haptic) != SDL_TRUE || SDL_HapticRumbleInit(_haptic) != 0) {
    SDL_HapticClose(_haptic);
    _haptic = nullptr;
  }
}

RumbleHaptics::~RumbleHaptics() {
  if (_haptic != nullptr) SDL_HapticClose(_haptic);
  // Tracked apart from the device, since the subsystem may have started without one opening.
  if (_subsystem) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void RumbleHaptics::Play(engine::HapticPreset preset) {
  if (_haptic == nullptr) return;
  if (preset == engine::HapticPreset::Light) {
    SDL_HapticRumblePlay(_haptic, 0.3f, 12);
  } else {
    SDL_HapticRumblePlay(_haptic, 0.6f, 25);
  }
}

}  // namespace platform::sdl
