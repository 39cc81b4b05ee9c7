#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Audio.h"

namespace platform {

/// Headless sound: plays nothing and records each clip heard, so tests can assert which sound
/// played when. Clips played while effects are off are counted apart, as unheard. Lengths are
/// reported unknown (0), so sources fall back on their own.
class CountingAudio final : public engine::AudioOut {
 public:
  float Play(const std::string& clip) override {
    if (effectsOn) {
      heard.push_back(clip);
    } else {
      ++unheard;
    }
    return 0.0f;
  }
  void SetEffectsOn(bool on) override { effectsOn = on; }
  void SetMusicOn(bool on) override { musicOn = on; }

  /// How many times `clip` was heard.
  int Count(std::string_view clip) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), clip));
  }

  /// Every clip heard, in order.
  std::vector<std::string> heard;
  int unheard = 0;
  bool effectsOn = true;
  bool musicOn = false;
};

}  // namespace platform
