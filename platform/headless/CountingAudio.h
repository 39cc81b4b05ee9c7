#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Audio.h"

namespace platform {

/// Headless sound: plays nothing and counts each clip heard; with `recordOrder` set it also
/// keeps every clip in order, so tests can assert which sound played when (off by default: a
/// long headless run would keep every name). Clips played while effects are off are counted
/// apart, as unheard. Lengths are reported unknown (0), so sources fall back on their own.
class CountingAudio final : public engine::AudioOut {
 public:
  float Play(const std::string& clip) override {
    if (effectsOn) {
      auto it = _counts.find(clip);
      if (it == _counts.end()) it = _counts.emplace(clip, 0).first;
      ++it->second;
      ++_total;
      if (recordOrder) heard.push_back(clip);
    } else {
      ++unheard;
    }
    return 0.0f;
  }
  void SetEffectsOn(bool on) override { effectsOn = on; }
  void SetMusicOn(bool on) override { musicOn = on; }

  /// How many times `clip` was heard.
  int Count(std::string_view clip) const {
    const auto it = _counts.find(clip);
    return it != _counts.end() ? it->second : 0;
  }
  /// How many clips were heard in all.
  int Total() const { return _total; }

  /// Every clip heard, in order, while `recordOrder` is set.
  std::vector<std::string> heard;
  bool recordOrder = false;
  int unheard = 0;
  bool effectsOn = true;
  bool musicOn = false;

 private:
  /// Each clip's count: one entry per clip name, however long the run.
  std::map<std::string, int, std::less<>> _counts;
  int _total = 0;
};

}  // namespace platform
