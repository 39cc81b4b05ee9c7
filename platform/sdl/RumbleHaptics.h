#pragma once

#include "engine/platform/Haptics.h"

struct _SDL_Haptic;

namespace platform::sdl {

/// Haptic presets as short rumbles of SDL's first haptic device; silent when there is none.
class RumbleHaptics final : public engine::Haptics {
 public:
  RumbleHaptics();
  ~RumbleHaptics() override;
  RumbleHaptics(const RumbleHaptics&) = delete;
  RumbleHaptics& operator=(const RumbleHaptics&) = delete;

  void Play(engine::HapticPreset preset) override;
  bool HasDevice() const { return _haptic != nullptr; }

 private:
  _SDL_Haptic* _haptic = nullptr;
  bool _subsystem = false;
};

}  // namespace platform::sdl
