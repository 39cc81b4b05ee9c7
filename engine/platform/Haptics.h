#pragma once

namespace engine {

enum class HapticPreset { Light, Medium };

/// Short vibrations, played by the platform where the device has them.
class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void Play(HapticPreset preset) = 0;
  /// Whether the device can vibrate at all: where it cannot, the game offers no switch for it.
  virtual bool Available() const { return true; }
};

/// Used when the platform has no haptics: plays nothing.
class NoHaptics final : public Haptics {
 public:
  void Play(HapticPreset) override {}
};

}  // namespace engine
