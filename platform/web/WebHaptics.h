#pragma once

#include "engine/platform/Haptics.h"

namespace platform::web {

/// Haptics through `navigator.vibrate` (phones that have it; elsewhere nothing happens). Off
/// while the player has switched haptics off in the page's settings is the game's business,
/// not this class's.
class WebHaptics final : public engine::Haptics {
 public:
  void Play(engine::HapticPreset preset) override;
};

}  // namespace platform::web
