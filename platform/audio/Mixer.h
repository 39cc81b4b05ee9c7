#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::audio {

/// The game's sounds, synthesised in code at start, the voices playing them and a soft music
/// loop under them, mixed into mono float samples. No device code here: the desktop and browser
/// backends feed their devices from `Mix`. Not thread-safe: a device that mixes on its own
/// thread locks around every call.
///
/// Clips (unknown names play nothing):
///   "tap"       a click, 25 ms
///   "coin"      two quick chime strikes a major third apart, 0.35 s: the most frequent sound,
///               so the quietest
///   "purchase"  three plucked notes upward over a brush of noise, 0.6 s
///   "levelup"   a five-note arpeggio ending on a held note, 0.9 s
///   "star"      six small bells running upward, 0.7 s
///   "horn"      the van's two friendly toots, 0.55 s
///
/// Kept easy on the ear at fifty coins a minute:
///   - each clip has its own gain; coins play on one of the five pitches of a major pentatonic
///     scale, never the same one twice running, with a little jitter; stars and the horn vary by
///     a few per cent;
///   - at most a few voices of one clip sound at once (the oldest fades out over 5 ms to make
///     room), and a coin within 120 ms of the previous one plays at half its gain;
///   - the music ducks under the larger effects (to 45 % under a level-up) and comes back over
///     about half a second;
///   - the sum passes a peak limiter (threshold `kLimit`, instant attack, 150 ms release):
///     below the threshold the samples are untouched, above it the gain eases down instead of
///     clipping, so no output sample ever leaves [-kLimit, kLimit].
///
/// The music is a 16 s loop of four chords (a sine pad, a low root and a music-box arpeggio
/// at 90 beats a minute), computed as it plays. It is off until `SetMusicOn(true)`; switching
/// fades it in over 1 s and out over 0.5 s. Effects are on until `SetEffectsOn(false)`; while
/// off, `Play` still reports the clip's length but starts nothing.
class Mixer {
 public:
  /// Voices of every clip together; a play beyond it drops the oldest voice.
  static constexpr std::size_t kMaxVoices = 16;
  /// The limiter's threshold: the largest magnitude `Mix` writes.
  static constexpr float kLimit = 0.7f;

  explicit Mixer(int sampleRate, std::uint32_t seed = 1);

  /// Starts `clip`; returns its length in seconds at the pitch chosen, 0 for an unknown clip
  /// (nothing plays).
  float Play(const std::string& clip);
  /// Writes the next `frames` samples into `out`.
  void Mix(float* out, std::size_t frames);

  void SetEffectsOn(bool on) { _effectsOn = on; }
  bool EffectsOn() const { return _effectsOn; }
  void SetMusicOn(bool on) { _musicOn = on; }
  bool MusicOn() const { return _musicOn; }
  /// The music's level now, 0 (silent) to 1, before ducking.
  float MusicLevel() const { return _musicLevel; }
  /// How far the music is ducked now: 0 not at all, 1 silent.
  float Duck() const { return _duck; }

  /// Voices sounding, those fading out included.
  std::size_t PlayingVoices() const { return _voices.size(); }
  /// Voices of `clip` sounding and not fading out.
  std::size_t PlayingVoices(std::string_view clip) const;
  int SampleRate() const { return _sampleRate; }

  /// A clip's samples at its own pitch, before its gain; null for an unknown clip.
  const std::vector<float>* Samples(std::string_view clip) const;
  /// Every clip's name.
  static const std::vector<std::string>& ClipNames();
  /// The "tap" click at `sampleRate`.
  static std::vector<float> Tap(int sampleRate);
  /// The music loop's sample at `seconds` from its start, before level and ducking.
  static float MusicSample(double seconds);

 private:
  struct Clip {
    std::vector<float> samples;
    float gain = 1.0f;
    std::size_t maxVoices = 4;
    /// Pitch varies at random by up to this fraction either way.
    float jitter = 0.0f;
    /// Pitch is one of the pentatonic steps, never the last one again.
    bool pentatonic = false;
    /// How far the music ducks while it plays, 0 to 1.
    float duck = 0.0f;
    /// A play within this many seconds of the previous one of this clip plays at `closeGain`.
    double closeSeconds = 0.0;
    float closeGain = 1.0f;
    std::uint64_t lastStart = 0;
    bool played = false;
    int lastStep = -1;
  };
  struct Voice {
    const Clip* clip;
    double at;
    double step;
    float gain;
    /// Samples left of a fade-out, and its length; 0 when not fading.
    std::uint32_t fadeLeft;
    std::uint32_t fadeLength;
  };

  double Uniform();
  void FadeOut(Voice& v);
  float NextMusicSample();

  int _sampleRate;
  std::uint32_t _random;
  std::unordered_map<std::string, Clip> _clips;
  std::vector<Voice> _voices;
  /// Samples written so far.
  std::uint64_t _clock = 0;
  bool _effectsOn = true;
  bool _musicOn = false;
  float _musicLevel = 0.0f;
  std::uint64_t _musicSample = 0;
  float _duck = 0.0f;
  float _limiterEnvelope = 0.0f;
};

}  // namespace platform::audio
