#include "platform/audio/Mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace platform::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

/// The coin's pitches: the steps of a major pentatonic scale as frequency ratios.
constexpr std::array<double, 5> kPentatonic = {1.0, 9.0 / 8.0, 5.0 / 4.0, 3.0 / 2.0, 5.0 / 3.0};

double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

std::vector<float> Silence(int rate, double seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * rate + 0.5), 0.0f);
}

/// One partial of a struck tone: a multiple of the tone's frequency, its amplitude relative to
/// the tone's, and the seconds it takes to decay to 1/e.
struct Partial {
  double ratio;
  double amplitude;
  double decay;
};

/// Adds a struck tone starting at `start` seconds: its partials rise together over `attack`
/// seconds (a raised cosine, so the tone starts from silence) and decay exponentially.
/// Partials the sample rate cannot carry are left out.
void Strike(std::vector<float>& out, int rate, double start, double frequency, double amplitude, double attack,
            std::initializer_list<Partial> partials) {
  const auto first = static_cast<std::size_t>(start * rate);
  for (const Partial& p : partials) {
    const double f = frequency * p.ratio;
    if (f >= 0.45 * rate) continue;
    // A rotating phasor is exact enough for a second of sound and far cheaper than sin().
    const double w = kTwoPi * f / rate;
    const double cw = std::cos(w), sw = std::sin(w);
    const double fall = std::exp(-1.0 / (p.decay * rate));
    double c = 1.0, s = 0.0, level = amplitude * p.amplitude;
    for (std::size_t i = first; i < out.size() && level > 1e-6; ++i) {
      const double t = static_cast<double>(i - first) / rate;
      const double rise = t < attack ? 0.5 - 0.5 * std::cos(kPi * t / attack) : 1.0;
      out[i] += static_cast<float>(level * rise * s);
      const double nc = c * cw - s * sw;
      s = s * cw + c * sw;
      c = nc;
      level *= fall;
    }
  }
}

/// Adds a held tone from `start` for `duration` seconds with harmonics 1..`harmonics` falling
/// off as 1/k^1.5 (a mellow reed), rising and falling over `edge` seconds.
void Hold(std::vector<float>& out, int rate, double start, double duration, double frequency, double amplitude,
          double edge, int harmonics) {
  const auto first = static_cast<std::size_t>(start * rate);
  const auto count = static_cast<std::size_t>(duration * rate);
  for (int k = 1; k <= harmonics; ++k) {
    const double f = frequency * k;
    if (f >= 0.45 * rate) break;
    const double w = kTwoPi * f / rate;
    const double cw = std::cos(w), sw = std::sin(w);
    const double level = amplitude / std::pow(static_cast<double>(k), 1.5);
    double c = 1.0, s = 0.0;
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      const double left = duration - t;
      double envelope = 1.0;
      if (t < edge) envelope = 0.5 - 0.5 * std::cos(kPi * t / edge);
      if (left < edge) envelope = std::min(envelope, 0.5 - 0.5 * std::cos(kPi * left / edge));
      out[first + i] += static_cast<float>(level * envelope * s);
      const double nc = c * cw - s * sw;
      s = s * cw + c * sw;
      c = nc;
    }
  }
}

/// Adds a brush of band-passed noise (about 1.5 to 5 kHz) from `start`: `attack` seconds up,
/// then an exponential decay of `decay` seconds.
void Brush(std::vector<float>& out, int rate, double start, double amplitude, double attack, double decay) {
  std::uint32_t seed = 0x9E3779B9u;
  const double lowCut = 1.0 - std::exp(-kTwoPi * 1500.0 / rate);
  const double highCut = 1.0 - std::exp(-kTwoPi * std::min(5000.0, 0.4 * rate) / rate);
  double low = 0.0, high = 0.0;
  const auto first = static_cast<std::size_t>(start * rate);
  for (std::size_t i = first; i < out.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    high += highCut * (white - high);
    low += lowCut * (high - low);
    const double t = static_cast<double>(i - first) / rate;
    const double envelope = std::min(t / attack, 1.0) * std::exp(-std::max(t - attack, 0.0) / decay);
    out[i] += static_cast<float>(amplitude * envelope * (high - low));
  }
}

/// Brings the last `seconds` of a clip smoothly to exactly zero.
void EndFade(std::vector<float>& out, int rate, double seconds) {
  const std::size_t n = std::min(out.size(), static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < n; ++i) {
    const double left = static_cast<double>(n - 1 - i) / static_cast<double>(n);
    out[out.size() - n + i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * left));
  }
}

std::vector<float> Coin(int rate) {
  std::vector<float> out = Silence(rate, 0.35);
  const double f = Midi(84);
  Strike(out, rate, 0.0, f, 0.15, 0.002, {{1.0, 1.0, 0.07}, {2.0, 0.22, 0.04}, {3.0, 0.06, 0.025}});
  Strike(out, rate, 0.055, f * 1.25, 0.13, 0.002, {{1.0, 1.0, 0.11}, {2.0, 0.18, 0.05}, {2.76, 0.05, 0.03}});
  EndFade(out, rate, 0.03);
  return out;
}

std::vector<float> Purchase(int rate) {
  std::vector<float> out = Silence(rate, 0.6);
  Brush(out, rate, 0.0, 0.25, 0.003, 0.045);
  const std::initializer_list<Partial> pluck = {{1.0, 1.0, 0.16}, {2.0, 0.3, 0.08}, {3.0, 0.1, 0.05}};
  Strike(out, rate, 0.02, Midi(72), 0.16, 0.003, pluck);
  Strike(out, rate, 0.09, Midi(76), 0.16, 0.003, pluck);
  Strike(out, rate, 0.16, Midi(79), 0.18, 0.003, {{1.0, 1.0, 0.28}, {2.0, 0.3, 0.1}, {3.0, 0.1, 0.05}});
  Strike(out, rate, 0.16, Midi(84), 0.06, 0.003, {{1.0, 1.0, 0.2}});
  EndFade(out, rate, 0.05);
  return out;
}

std::vector<float> LevelUp(int rate) {
  std::vector<float> out = Silence(rate, 0.9);
  const std::initializer_list<Partial> note = {{1.0, 1.0, 0.12}, {2.0, 0.25, 0.06}, {3.0, 0.08, 0.04}};
  const int run[] = {67, 72, 76, 79};
  for (int i = 0; i < 4; ++i) Strike(out, rate, 0.06 * i, Midi(run[i]), 0.14, 0.003, note);
  Strike(out, rate, 0.24, Midi(84), 0.17, 0.004, {{1.0, 1.0, 0.42}, {2.0, 0.2, 0.15}, {3.0, 0.06, 0.08}});
  Strike(out, rate, 0.24, Midi(79), 0.08, 0.004, {{1.0, 1.0, 0.4}});
  EndFade(out, rate, 0.08);
  return out;
}

std::vector<float> Star(int rate) {
  std::vector<float> out = Silence(rate, 0.7);
  const int run[] = {84, 86, 88, 91, 93, 96};
  for (int i = 0; i < 6; ++i) {
    Strike(out, rate, 0.045 * i, Midi(run[i]), 0.08 + 0.008 * i, 0.002,
           {{1.0, 1.0, 0.14}, {2.76, 0.18, 0.05}, {5.4, 0.05, 0.03}});
  }
  EndFade(out, rate, 0.06);
  return out;
}

std::vector<float> Horn(int rate) {
  std::vector<float> out = Silence(rate, 0.55);
  for (const auto& [start, length] : {std::pair{0.0, 0.15}, std::pair{0.22, 0.28}}) {
    Hold(out, rate, start, length, Midi(65), 0.06, 0.012, 6);
    Hold(out, rate, start, length, Midi(69), 0.052, 0.012, 6);
  }
  EndFade(out, rate, 0.02);
  return out;
}

/// sin(2π `cycles`) from a table, for the music computed as it plays (a fraction of the cost of
/// `std::sin`, within 3e-7 of it).
float Sine(double cycles) {
  constexpr std::size_t kSize = 4096;
  static const std::array<float, kSize + 1> table = [] {
    std::array<float, kSize + 1> t{};
    for (std::size_t i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(kTwoPi * static_cast<double>(i) / kSize));
    return t;
  }();
  const double x = (cycles - std::floor(cycles)) * kSize;
  const auto i = std::min(static_cast<std::size_t>(x), kSize - 1);
  const auto f = static_cast<float>(x - static_cast<double>(i));
  return table[i] + f * (table[i + 1] - table[i]);
}

/// The note tables of the music loop, as frequencies.
struct MusicNotes {
  /// Four chords of three pad notes, each chord 4 s: I, vi, IV, V in C, voiced close together.
  std::array<std::array<double, 3>, 4> pad{};
  std::array<double, 4> root{};
  /// Each chord's arpeggio, an octave and more above the pad.
  std::array<std::array<double, 4>, 4> arpeggio{};
  MusicNotes() {
    const int pads[4][3] = {{60, 64, 67}, {60, 64, 69}, {60, 65, 69}, {59, 62, 67}};
    const int roots[4] = {48, 45, 41, 43};
    const int arps[4][4] = {{72, 76, 79, 84}, {69, 72, 76, 81}, {65, 69, 72, 77}, {67, 71, 74, 79}};
    for (int c = 0; c < 4; ++c) {
      for (int n = 0; n < 3; ++n) pad[c][n] = Midi(pads[c][n]);
      root[c] = Midi(roots[c]);
      for (int n = 0; n < 4; ++n) arpeggio[c][n] = Midi(arps[c][n]);
    }
  }
};

}  // namespace

Mixer::Mixer(int sampleRate, std::uint32_t seed) : _sampleRate(std::max(sampleRate, 1)), _random(seed | 1u) {
  // Playing never allocates: the voices fit from the start.
  _voices.reserve(kMaxVoices + 1);
  const int rate = _sampleRate;
  auto add = [this](const char* name, std::vector<float> samples) -> Clip& {
    Clip& c = _clips[name];
    c.samples = std::move(samples);
    return c;
  };
  add("tap", Tap(rate));
  Clip& coin = add("coin", Coin(rate));
  coin.maxVoices = 3;
  coin.pentatonic = true;
  coin.jitter = 0.004f;
  coin.duck = 0.15f;
  coin.closeSeconds = 0.12;
  coin.closeGain = 0.5f;
  Clip& purchase = add("purchase", Purchase(rate));
  purchase.gain = 0.9f;
  purchase.maxVoices = 2;
  purchase.jitter = 0.01f;
  purchase.duck = 0.4f;
  Clip& levelUp = add("levelup", LevelUp(rate));
  levelUp.gain = 0.85f;
  levelUp.maxVoices = 2;
  levelUp.duck = 0.55f;
  Clip& star = add("star", Star(rate));
  star.maxVoices = 3;
  star.jitter = 0.03f;
  star.duck = 0.3f;
  star.closeSeconds = 0.08;
  star.closeGain = 0.6f;
  Clip& horn = add("horn", Horn(rate));
  horn.maxVoices = 1;
  horn.jitter = 0.02f;
  horn.duck = 0.45f;
}

const std::vector<std::string>& Mixer::ClipNames() {
  static const std::vector<std::string> names = {"tap", "coin", "purchase", "levelup", "star", "horn"};
  return names;
}

const std::vector<float>* Mixer::Samples(std::string_view clip) const {
  auto it = _clips.find(std::string(clip));
  return it == _clips.end() ? nullptr : &it->second.samples;
}

std::vector<float> Mixer::Tap(int sampleRate) {
  // 1.4 kHz falling a little in pitch, a 0.4 ms rise and a 4 ms decay, 25 ms in all.
  constexpr double kLength = 0.025, kAttack = 0.0004, kDecay = 0.004, kGain = 0.4;
  const std::size_t n = static_cast<std::size_t>(kLength * sampleRate);
  std::vector<float> out(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double frequency = 1400.0 - 300.0 * (t / kLength);
    phase += 2.0 * kPi * frequency / sampleRate;
    const double envelope = std::min(t / kAttack, 1.0) * std::exp(-t / kDecay);
    out[i] = static_cast<float>(kGain * envelope * std::sin(phase));
  }
  return out;
}

float Mixer::MusicSample(double t) {
  static const MusicNotes notes;
  constexpr double kChordSeconds = 4.0, kStepSeconds = 1.0 / 3.0;
  // Steps of the arpeggio within a chord (12 eighth notes at 90 a minute); -1 rests.
  constexpr int kPattern[12] = {0, 1, 2, -1, 3, 2, 1, -1, 0, 2, 1, -1};
  double sum = 0.0;
  const auto chord = static_cast<std::int64_t>(std::floor(t / kChordSeconds));
  // The chord sounding swells in over 1.5 s while the one before dies away.
  for (std::int64_t c = chord; c >= 0 && c >= chord - 1; --c) {
    const double since = t - static_cast<double>(c) * kChordSeconds;
    double envelope = 0.0;
    if (c == chord) {
      const double x = std::min(since / 1.5, 1.0);
      envelope = x * x * (3.0 - 2.0 * x);
    } else {
      envelope = std::exp(-(since - kChordSeconds) / 0.6);
    }
    const auto k = static_cast<std::size_t>(c % 4);
    // Pad phases run on the loop's own clock, so a note held across chords stays continuous.
    for (double f : notes.pad[k]) sum += 0.028 * envelope * (Sine(f * t) + 0.12 * Sine(2.0 * f * t));
    sum += 0.045 * envelope * Sine(notes.root[k] * t);
  }
  const auto step = static_cast<std::int64_t>(std::floor(t / kStepSeconds));
  for (std::int64_t s = step; s >= 0 && s >= step - 2; --s) {
    const int pick = kPattern[s % 12];
    if (pick < 0) continue;
    const double f = notes.arpeggio[static_cast<std::size_t>((s / 12) % 4)][static_cast<std::size_t>(pick)];
    const double age = t - static_cast<double>(s) * kStepSeconds;
    const double envelope = std::min(age / 0.005, 1.0) * std::exp(-age / 0.35);
    const double accent = s % 4 == 0 ? 1.0 : 0.75;
    sum += 0.04 * accent * envelope *
           (Sine(f * age) + 0.25 * std::exp(-age / 0.1) * Sine(2.0 * f * age));
  }
  // Well under the effects: a background, not a tune to follow.
  return static_cast<float>(0.6 * sum);
}

double Mixer::Uniform() {
  _random ^= _random << 13;
  _random ^= _random >> 17;
  _random ^= _random << 5;
  return static_cast<double>(_random >> 8) / 16777216.0;
}

void Mixer::FadeOut(Voice& v) {
  v.fadeLength = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(0.005 * _sampleRate));
  v.fadeLeft = v.fadeLength;
}

std::size_t Mixer::PlayingVoices(std::string_view clip) const {
  auto it = _clips.find(std::string(clip));
  if (it == _clips.end()) return 0;
  return static_cast<std::size_t>(std::count_if(_voices.begin(), _voices.end(), [&](const Voice& v) {
    return v.clip == &it->second && v.fadeLength == 0;
  }));
}

float Mixer::Play(const std::string& name) {
  auto it = _clips.find(name);
  if (it == _clips.end() || it->second.samples.empty()) return 0.0f;
  Clip& clip = it->second;
  double step = 1.0;
  if (clip.pentatonic) {
    const int choices = clip.lastStep < 0 ? 5 : 4;
    int k = std::min(static_cast<int>(Uniform() * choices), choices - 1);
    if (clip.lastStep >= 0 && k >= clip.lastStep) ++k;
    clip.lastStep = k;
    step = kPentatonic[static_cast<std::size_t>(k)];
  }
  if (clip.jitter > 0.0f) step *= 1.0 + clip.jitter * (2.0 * Uniform() - 1.0);
  const auto seconds = static_cast<float>(static_cast<double>(clip.samples.size()) / step / _sampleRate);
  if (!_effectsOn) return seconds;

  float gain = clip.gain;
  if (clip.played && static_cast<double>(_clock - clip.lastStart) < clip.closeSeconds * _sampleRate) {
    gain *= clip.closeGain;
  }
  clip.played = true;
  clip.lastStart = _clock;

  // Voices are kept in the order they started, so the first one found is the oldest.
  std::size_t live = 0;
  Voice* oldest = nullptr;
  for (Voice& v : _voices) {
    if (v.clip != &clip || v.fadeLength != 0) continue;
    if (oldest == nullptr) oldest = &v;
    ++live;
  }
  if (live >= clip.maxVoices && oldest != nullptr) FadeOut(*oldest);
  if (_voices.size() >= kMaxVoices) _voices.erase(_voices.begin());
  _voices.push_back({&clip, 0.0, step, gain, 0, 0});
  return seconds;
}

float Mixer::NextMusicSample() {
  const double t = static_cast<double>(_musicSample++) / _sampleRate;
  return MusicSample(t);
}

void Mixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + frames, 0.0f);
  float duckTarget = 0.0f;
  for (Voice& v : _voices) {
    if (v.fadeLength == 0) duckTarget = std::max(duckTarget, v.clip->duck);
    const std::vector<float>& s = v.clip->samples;
    const auto end = static_cast<double>(s.size());
    for (std::size_t i = 0; i < frames && v.at < end; ++i) {
      float g = v.gain;
      if (v.fadeLength != 0) {
        if (v.fadeLeft == 0) {
          v.at = end;
          break;
        }
        g *= static_cast<float>(v.fadeLeft) / static_cast<float>(v.fadeLength);
        --v.fadeLeft;
      }
      const auto k = static_cast<std::size_t>(v.at);
      float x = s[k];
      const double frac = v.at - static_cast<double>(k);
      if (frac > 0.0) x += static_cast<float>(frac) * ((k + 1 < s.size() ? s[k + 1] : 0.0f) - x);
      out[i] += x * g;
      v.at += v.step;
    }
  }
  std::erase_if(_voices, [](const Voice& v) { return v.at >= static_cast<double>(v.clip->samples.size()); });

  const auto rate = static_cast<float>(_sampleRate);
  const float duckAttack = 1.0f - std::exp(-1.0f / (0.03f * rate));
  const float duckRelease = 1.0f - std::exp(-1.0f / (0.2f * rate));
  const float fadeInStep = 1.0f / (1.0f * rate), fadeOutStep = 1.0f / (0.5f * rate);
  const float limiterRelease = std::exp(-1.0f / (0.15f * rate));
  for (std::size_t i = 0; i < frames; ++i) {
    _duck += (duckTarget - _duck) * (duckTarget > _duck ? duckAttack : duckRelease);
    if (_musicOn || _musicLevel > 0.0f) {
      _musicLevel = _musicOn ? std::min(_musicLevel + fadeInStep, 1.0f) : std::max(_musicLevel - fadeOutStep, 0.0f);
      out[i] += NextMusicSample() * _musicLevel * (1.0f - _duck);
    }
    const float magnitude = std::abs(out[i]);
    _limiterEnvelope = std::max(magnitude, _limiterEnvelope * limiterRelease);
    if (_limiterEnvelope > kLimit) out[i] *= kLimit / _limiterEnvelope;
  }
  _clock += frames;
}

}  // namespace platform::audio
