#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/Mixer.h"

namespace {

float Peak(const std::vector<float>& s, std::size_t from, std::size_t to) {
  float peak = 0.0f;
  for (std::size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::abs(s[i]));
  return peak;
}

TEST(Mixer, TapIsAShortDecayingClick) {
  for (int rate : {44100, 48000}) {
    const std::vector<float> tap = platform::audio::Mixer::Tap(rate);
    const double seconds = static_cast<double>(tap.size()) / rate;
    EXPECT_GT(seconds, 0.005) << rate;
    EXPECT_LT(seconds, 0.05) << rate;
    const std::size_t ms = static_cast<std::size_t>(rate / 1000);
    const float start = Peak(tap, 0, 3 * ms), end = Peak(tap, tap.size() - 3 * ms, tap.size());
    EXPECT_GT(start, 0.2f) << rate;
    EXPECT_LE(start, 1.0f) << rate;
    EXPECT_LT(end, start / 100.0f) << rate << ": it decays to silence";
    EXPECT_NEAR(tap.front(), 0.0f, 1e-3f) << rate << ": no step at the start";
  }
}

TEST(Mixer, PlaysKnownClipsToTheirEnd) {
  platform::audio::Mixer mixer(48000);
  EXPECT_EQ(mixer.Play("boom"), 0.0f) << "unknown clips play nothing";
  EXPECT_EQ(mixer.PlayingVoices(), 0u);
  const float seconds = mixer.Play("tap");
  EXPECT_NEAR(seconds, 0.025f, 1e-3f);
  ASSERT_EQ(mixer.PlayingVoices(), 1u);
  const std::vector<float> tap = platform::audio::Mixer::Tap(48000);
  std::vector<float> out(tap.size() + 100, 5.0f);
  mixer.Mix(out.data(), 256);
  mixer.Mix(out.data() + 256, out.size() - 256);
  for (std::size_t i = 0; i < tap.size(); ++i) ASSERT_FLOAT_EQ(out[i], tap[i]) << i;
  for (std::size_t i = tap.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "silence after the clip";
  EXPECT_EQ(mixer.PlayingVoices(), 0u);
}

TEST(Mixer, OverlappingClipsSumAndClip) {
  platform::audio::Mixer mixer(48000);
  for (int i = 0; i < 10; ++i) mixer.Play("tap");
  std::vector<float> out(2400);
  mixer.Mix(out.data(), out.size());
  const float peak = Peak(out, 0, out.size());
  EXPECT_EQ(peak, 1.0f) << "ten taps at once clip at full scale";
  for (int i = 0; i < 40; ++i) mixer.Play("tap");
  EXPECT_EQ(mixer.PlayingVoices(), platform::audio::Mixer::kMaxVoices);
}

}  // namespace
