#pragma once

#include "engine/platform/Haptics.h"

namespace platform {

/// Headless haptics: plays nothing and counts each preset, so tests can assert them.
class CountingHaptics final : public engine::Haptics {
 public:
  void Play(engine::HapticPreset preset) override {
    if (preset == engine::HapticPreset::Light) {
      ++light;
    } else {
      ++medium;
    }
  }
  bool Available() const override { return available; }
  int light = 0;
  int medium = 0;
  bool available = true;  // a test may play a device without a motor
};

}  // namespace platform
