#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::audio {

/// The game's sounds, synthesised at start (no SDL here: the desktop and browser backends feed
/// their devices from it), and the voices playing them, mixed into mono float
/// samples. Not thread-safe: the audio device locks around `Play` and `Mix`.
///
/// Clips: "tap", a click (a few milliseconds of decaying sine). Unknown clips play nothing.
class Mixer {
 public:
  static constexpr std::size_t kMaxVoices = 16;

  explicit Mixer(int sampleRate);

  /// Starts `clip`; returns its length in seconds, 0 for an unknown clip (nothing plays). When
  /// every voice is busy the oldest gives way.
  float Play(const std::string& clip);
  /// Writes `frames` samples of every playing voice, summed and clipped to [-1, 1], into `out`.
  void Mix(float* out, std::size_t frames);
  std::size_t PlayingVoices() const { return _voices.size(); }
  int SampleRate() const { return _sampleRate; }

  /// The "tap" click at `sampleRate`.
  static std::vector<float> Tap(int sampleRate);

 private:
  struct Voice {
    const std::vector<float>* samples;
    std::size_t at;
  };
  int _sampleRate;
  std::unordered_map<std::string, std::vector<float>> _clips;
  std::vector<Voice> _voices;
};

}  // namespace platform::audio
