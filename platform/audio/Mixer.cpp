#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

Mixer::Mixer(int sampleRate) : _sampleRate(std::max(sampleRate, 1)) { _clips["tap"] = Tap(_sampleRate); }

std::vector<float> Mixer::Tap(int sampleRate) {
  // 1.4 kHz falling a little in pitch, a 0.4 ms rise and a 4 ms decay, 25 ms in all.
  constexpr double kLength = 0.025, kAttack = 0.0004, kDecay = 0.004, kGain = 0.4;
  constexpr double kPi = 3.14159265358979323846;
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

float Mixer::Play(const std::string& clip) {
  auto it = _clips.find(clip);
  if (it == _clips.end() || it->second.empty()) return 0.0f;
  if (_voices.size() >= kMaxVoices) _voices.erase(_voices.begin());
  _voices.push_back({&it->second, 0});
  return static_cast<float>(it->second.size()) / static_cast<float>(_sampleRate);
}

void Mixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + frames, 0.0f);
  for (Voice& v : _voices) {
    const std::size_t n = std::min(frames, v.samples->size() - v.at);
    for (std::size_t i = 0; i < n; ++i) out[i] += (*v.samples)[v.at + i];
    v.at += n;
  }
  std::erase_if(_voices, [](const Voice& v) { return v.at >= v.samples->size(); });
  for (std::size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace platform::audio
