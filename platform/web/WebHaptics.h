#pragma once

#include "engine/platform/Haptics.h"

namespace platform::web {

/// Haptics through `navigator.vibrate`: only after the page's first gesture and while it is
/// shown; `Available` is false where the browser has no `vibrate` (an iPhone), and the settings
/// panel then offers no switch. Off while the player has switched haptics off is the game's
/// business, not this class's.
class WebHaptics final : public engine::Haptics {
 public:
  void Play(engine::HapticPreset preset) override;
  bool Available() const override;
};

}  // namespace platform::web
