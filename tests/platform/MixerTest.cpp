/*
 * Checks the software mixer by rendering its output into memory and measuring it, so no audio
 * device is needed. Peak and Rms do the measuring, and Render asks for sound block by block;
 * rendering is also how a test lets time pass for voices, fades and ducking. The first tests look
 * at single clips, the later ones at the mix: voice limits, coin pitch, the effects and music
 * switches and the output limit. Mixers that must behave alike are given the same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/Mixer.h"

namespace {

// The range is half open and cut off at the end of the data, so a generous upper bound covers a
// whole shorter clip; an empty range gives 0.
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
    // Samples per millisecond, rounded down: 44 at 44100 Hz and 48 at 48000 Hz.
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
  // Play returns the clip's length in seconds, and 0 for a name it does not know.
  EXPECT_EQ(mixer.Play("boom"), 0.0f) << "unknown clips play nothing";
  EXPECT_EQ(mixer.PlayingVoices(), 0u);
  const float seconds = mixer.Play("tap");
  EXPECT_NEAR(seconds, 0.025f, 1e-3f);
  ASSERT_EQ(mixer.PlayingVoices(), 1u);
  const std::vector<float> tap = platform::audio::Mixer::Tap(48000);
  // The filler of 5 would show up in any sample that Mix left unwritten or only added to. The 100
  // extra samples reach past the end of the clip.
  std::vector<float> out(tap.size() + 100, 5.0f);
  // The uneven split makes the voice carry its position from one call to the next; a restart at
  // sample 256 would fail the comparison below.
  mixer.Mix(out.data(), 256);
  mixer.Mix(out.data() + 256, out.size() - 256);
  for (std::size_t i = 0; i < tap.size(); ++i) ASSERT_FLOAT_EQ(out[i], tap[i]) << i;
  for (std::size_t i = tap.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "silence after the clip";
  EXPECT_EQ(mixer.PlayingVoices(), 0u);
}

using platform::audio::Mixer;

// Half a second at 48000 Hz is 24000 samples, asked for as 46 full blocks and a last one of 448.
std::vector<float> Render(Mixer& mixer, double seconds) {
  std::vector<float> out(static_cast<std::size_t>(seconds * mixer.SampleRate()));
  // In device-sized blocks, as the backends ask for them.
  for (std::size_t at = 0; at < out.size(); at += 512) mixer.Mix(out.data() + at, std::min<std::size_t>(512, out.size() - at));
  return out;
}

// The default upper bound means up to the end. An empty range returns 0 instead of dividing by
// zero.
double Rms(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i, ++n) sum += static_cast<double>(s[i]) * s[i];
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

TEST(Mixer, EveryClipIsShortSoftAndStartsAndEndsInSilence) {
  struct Expect {
    const char* clip;
    double minSeconds, maxSeconds;
  };
  const Expect table[] = {{"tap", 0.02, 0.03},       {"coin", 0.3, 0.4},  {"purchase", 0.5, 0.7},
                          {"levelup", 0.8, 1.0},    {"star", 0.6, 0.8},  {"horn", 0.5, 0.6}};
  // Comparing the sizes makes a newly added clip fail here until it gets a row in the table.
  ASSERT_EQ(Mixer::ClipNames().size(), std::size(table));
  for (int rate : {44100, 48000}) {
    Mixer mixer(rate);
    for (const Expect& e : table) {
      const std::vector<float>* samples = mixer.Samples(e.clip);
      ASSERT_NE(samples, nullptr) << e.clip;
      const double seconds = static_cast<double>(samples->size()) / rate;
      EXPECT_GE(seconds, e.minSeconds) << e.clip;
      EXPECT_LE(seconds, e.maxSeconds) << e.clip;
      for (float x : *samples) ASSERT_TRUE(std::isfinite(x)) << e.clip;
      const float peak = Peak(*samples, 0, samples->size());
      EXPECT_GT(peak, 0.1f) << e.clip;
      EXPECT_LT(peak, 0.45f) << e.clip << ": every clip leaves headroom for others";
      EXPECT_NEAR(samples->front(), 0.0f, 2e-3f) << e.clip << ": no step at the start";
      const std::size_t ms = static_cast<std::size_t>(rate / 1000);
      // The last millisecond must stay below a fiftieth of the clip's own peak, so a peak of 0.3
      // allows 0.006.
      EXPECT_LT(Peak(*samples, samples->size() - ms, samples->size()), peak / 50.0f) << e.clip << ": no step at the end";
    }
  }
  const Mixer mixer(48000);
  // No clip in the table may last longer than a second, so 48000 samples take in both clips whole.
  EXPECT_LT(Peak(*mixer.Samples("coin"), 0, 48000), Peak(*mixer.Samples("levelup"), 0, 48000))
      << "the most frequent sound is the quietest of the melodic ones";
}

TEST(Mixer, ABurstOfEveryClipAtOnceIsLimitedNotClipped) {
  Mixer mixer(48000);
  // Twenty rounds of six clips ask for 120 voices, so the total limit and the limits per clip both
  // have to hold.
  for (int i = 0; i < 20; ++i) {
    for (const std::string& clip : Mixer::ClipNames()) mixer.Play(clip);
  }
  EXPECT_LE(mixer.PlayingVoices(), Mixer::kMaxVoices);
  for (const std::string& clip : Mixer::ClipNames()) EXPECT_LE(mixer.PlayingVoices(clip), 4u) << clip;
  EXPECT_LE(mixer.PlayingVoices("horn"), 1u);
  const std::vector<float> out = Render(mixer, 1.0);
  const float peak = Peak(out, 0, out.size());
  EXPECT_LE(peak, Mixer::kLimit + 1e-6f);
  EXPECT_GT(peak, 0.5f) << "loud, but held at the limit";
  // A hard clip flattens the tops: a limiter leaves few samples near the ceiling.
  const auto atCeiling = std::count_if(out.begin(), out.end(), [](float x) { return std::abs(x) > Mixer::kLimit * 0.999f; });
  // At 48000 Hz, 48 samples make one millisecond. Cutting off the tops would leave far longer flat
  // stretches at the limit.
  EXPECT_LT(atCeiling, 48) << "at most a millisecond at the ceiling";
}

TEST(Mixer, CoinsChangePitchEveryTimeAndCloseOnesPlaySofter) {
  Mixer mixer(48000);
  std::vector<float> lengths;
  for (int i = 0; i < 60; ++i) {
    // The returned length reveals the pitch, since a coin played at a higher pitch is over sooner.
    lengths.push_back(mixer.Play("coin"));
    Render(mixer, 0.5);
  }
  std::vector<float> distinct;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(std::abs(lengths[i] - lengths[i - 1]), 0.01f) << i << ": never the same pitch twice running";
    }
    // Lengths closer than 0.01 s count as the same pitch, which absorbs rounding.
    if (std::none_of(distinct.begin(), distinct.end(), [&](float d) { return std::abs(d - lengths[i]) < 0.01f; })) {
      distinct.push_back(lengths[i]);
    }
  }
  EXPECT_EQ(distinct.size(), 5u) << "the five steps of the scale";

  // The same seed gives both mixers the same first coin, so the difference in loudness comes from
  // the two further coins.
  Mixer one(48000, 7), three(48000, 7);
  one.Play("coin");
  for (int i = 0; i < 3; ++i) three.Play("coin");
  const std::vector<float> a = Render(one, 0.4), b = Render(three, 0.4);
  EXPECT_LT(Peak(b, 0, b.size()), 1.6f * Peak(a, 0, a.size())) << "three coins at once are not three times as loud";
}

TEST(Mixer, EffectsSwitchedOffKeepTheirLengthButAreSilent) {
  Mixer mixer(48000);
  const float on = mixer.Play("levelup");
  mixer.SetEffectsOn(false);
  // Switching effects off does not drop the voice already counted; it only keeps new ones from
  // starting.
  EXPECT_EQ(mixer.PlayingVoices(), 1u);
  const float off = mixer.Play("levelup");
  EXPECT_NEAR(off, on, 1e-6f) << "sources keep their timing";
  EXPECT_EQ(mixer.PlayingVoices(), 1u) << "nothing new starts";
  // Runs the old level-up to its end, so that the silence measured next belongs to the coin alone.
  Render(mixer, 1.0);
  mixer.Play("coin");
  const std::vector<float> silent = Render(mixer, 0.5);
  EXPECT_EQ(Peak(silent, 0, silent.size()), 0.0f);
  mixer.SetEffectsOn(true);
  mixer.Play("coin");
  const std::vector<float> heard = Render(mixer, 0.5);
  EXPECT_GT(Peak(heard, 0, heard.size()), 0.05f);
}

TEST(Mixer, MusicFadesInAndOutWhenSwitchedAndDucksUnderEffects) {
  Mixer mixer(48000);
  std::vector<float> out = Render(mixer, 0.5);
  EXPECT_EQ(Peak(out, 0, out.size()), 0.0f) << "no music until it is switched on";

  mixer.SetMusicOn(true);
  out = Render(mixer, 4.0);
  // Compares the first tenth of a second, 4800 samples, with the whole of the second second.
  EXPECT_LT(Rms(out, 0, 4800), Rms(out, 48000, 96000)) << "fades in";
  EXPECT_FLOAT_EQ(mixer.MusicLevel(), 1.0f);
  const double rms = Rms(out, 48000);
  EXPECT_GT(rms, 0.01);
  EXPECT_LT(rms, 0.1) << "soft, under the effects";

  mixer.Play("levelup");
  Render(mixer, 0.1);
  EXPECT_GT(mixer.Duck(), 0.4f) << "ducked under a level-up";
  Render(mixer, 2.0);
  EXPECT_LT(mixer.Duck(), 0.05f) << "back once it is over";

  mixer.SetMusicOn(false);
  out = Render(mixer, 1.0);
  EXPECT_EQ(mixer.MusicLevel(), 0.0f);
  // Sample 25000 lies about 0.52 s after the switch, just past the half second allowed for the
  // fade.
  EXPECT_EQ(Peak(out, 25000, out.size()), 0.0f) << "silent half a second after it is switched off";
}

TEST(Mixer, TheMusicLoopHasNoClicks) {
  // Two turns of the 16 s loop: consecutive samples never jump, at chord changes, rests or the
  // turn of the loop.
  constexpr int kRate = 48000;
  // The first sample is taken up front, so the loop has a predecessor to compare with from its
  // first step.
  float previous = Mixer::MusicSample(0.0), worst = 0.0f, peak = 0.0f;
  for (int i = 1; i < 32 * kRate; ++i) {
    const float x = Mixer::MusicSample(static_cast<double>(i) / kRate);
    worst = std::max(worst, std::abs(x - previous));
    peak = std::max(peak, std::abs(x));
    previous = x;
  }
  // For scale, a 500 Hz sine with an amplitude of 0.2 moves by at most about 0.013 between two
  // samples at this rate.
  EXPECT_LT(worst, 0.015f);
  EXPECT_LT(peak, 0.2f);
}

TEST(Mixer, AMinuteOfFiftyCoinsWithMusicStaysUnderTheLimit) {
  Mixer mixer(48000);
  mixer.SetMusicOn(true);
  std::vector<float> minute;
  for (int second = 0; second < 60; ++second) {
    // Fifty coins a minute, some in quick pairs as units cross lots together.
    if (second * 50 / 60 != (second + 1) * 50 / 60) mixer.Play("coin");
    if (second % 6 == 0) mixer.Play("coin");
    if (second == 10 || second == 40) mixer.Play("purchase");
    if (second == 25) mixer.Play("levelup");
    if (second % 20 == 7) mixer.Play("star");
    if (second == 31) mixer.Play("horn");
    // Rendering a second at a time makes all sounds chosen for that second start together at its
    // beginning, on top of whatever still rings from the one before.
    const std::vector<float> s = Render(mixer, 1.0);
    minute.insert(minute.end(), s.begin(), s.end());
  }
  const float peak = Peak(minute, 0, minute.size());
  const double rms = Rms(minute);
  EXPECT_LE(peak, Mixer::kLimit + 1e-6f);
  // Strictly below the limit, unlike the check above, so a minute that only just touched the
  // ceiling would fail.
  EXPECT_LT(peak, Mixer::kLimit) << "ordinary play never reaches the limiter";
  EXPECT_GT(rms, 0.01);
  EXPECT_LT(rms, 0.1);
  // Stored as properties in the test report, so the measured levels can be read even when the test
  // passes.
  RecordProperty("peak", std::to_string(peak));
  RecordProperty("rms", std::to_string(rms));
}

}  // namespace
