// The sound mix of real play: the shipped town runs headless for a minute from a saved game,
// every clip it plays is recorded with its game time, and the mixer renders that minute with
// the music on, as the desktop and browser devices would pull it (512-sample blocks, 48 kHz).
//
// - MixMinute/<save>: CPU time to mix the minute (over 60 s: the share of a core the mix takes);
//   counters: coins and clips played in the minute, peak and rms of the mix, music_rms of the
//   music alone.
// - MixerStart: synthesising every clip at 48 kHz (the device opens with it before the first
//   frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "game/core/UnitKinds.h"
#include "game/town/Registration.h"
#include "platform/audio/Mixer.h"
#include "platform/headless/FrameDriver.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 60.0;

/// Records each clip with the scene time it was played at.
class RecordingAudio final : public engine::AudioOut {
 public:
  explicit RecordingAudio(const engine::Scene& scene) : _scene(scene) {}
  float Play(const std::string& clip) override {
    if (_effects) played.emplace_back(_scene.Time(), clip);
    return 0.0f;
  }
  void SetEffectsOn(bool on) override { _effects = on; }
  void SetMusicOn(bool) override {}
  std::vector<std::pair<double, std::string>> played;

 private:
  const engine::Scene& _scene;
  bool _effects = true;
};

std::string Levels(int bought, int upgraded) {
  std::string s;
  for (int i = 0; i < 16; ++i) s += std::string(i > 0 ? "," : "") + (i < upgraded ? "2" : i < bought ? "1" : "0");
  return s;
}

/// A minute of the town from a save with `bought` lots (the first `upgraded` of them upgraded)
/// and the given unit levels (0 for a unit not bought), after 10 s to settle; `boost` holds a
/// finger on the open town all the while.
std::vector<std::pair<double, std::string>> PlayAMinute(int bought, int upgraded, std::vector<int> unitLevels,
                                                        bool boost) {
  game::RegisterComponents();
  engine::Resources::SetRoot(TOWN_ASSET_DIR);
  engine::MemoryStore::Records records = {
      {"GameData", R"({"money":100.0,"stars":0,"centralObjectLevel":1,"segmentsLevels":[)" + Levels(bought, upgraded) +
                       "]}"}};
  for (std::size_t i = 0; i < unitLevels.size() && i < game::kChainUnits.size(); ++i) {
    if (unitLevels[i] > 0) {
      records[std::string(game::kChainUnits[i].key)] = R"({"position":)" + std::to_string(0.2 * static_cast<double>(i)) +
                          R"(,"level":)" + std::to_string(unitLevels[i]) + "}";
    }
  }
  engine::MemoryStore store(std::move(records));
  std::vector<std::pair<double, std::string>> minute;
  {
    engine::Scene scene;
    scene.GetScreen() = {540.0f, 960.0f};
    scene.SetStore(&store);
    engine::SceneLoader::LoadFile(scene, "scenes/Town.json");
    platform::FrameDriver driver(scene, 1.0f / 30.0f);
    RecordingAudio audio(scene);
    scene.SetAudio(&audio);
    scene.Begin();
    if (boost) driver.Down({120.0f, 380.0f});
    driver.RunFor(10.0);
    audio.played.clear();
    const double start = scene.Time();
    driver.RunFor(kSeconds);
    for (auto& [t, clip] : audio.played) minute.emplace_back(t - start, clip);
    scene.Shutdown();
  }
  return minute;
}

struct Measure {
  float peak = 0.0f;
  double rms = 0.0;
};

Measure Mix(const std::vector<std::pair<double, std::string>>& minute, bool effects) {
  platform::audio::Mixer mixer(kRate);
  mixer.SetMusicOn(true);
  std::vector<float> block(512);
  std::size_t next = 0;
  double sum = 0.0;
  Measure m;
  const auto total = static_cast<std::size_t>(kSeconds * kRate);
  for (std::size_t at = 0; at < total; at += block.size()) {
    const double now = static_cast<double>(at) / kRate;
    while (next < minute.size() && minute[next].first <= now) {
      if (effects) mixer.Play(minute[next].second);
      ++next;
    }
    mixer.Mix(block.data(), block.size());
    for (float x : block) {
      m.peak = std::max(m.peak, std::abs(x));
      sum += static_cast<double>(x) * x;
    }
  }
  m.rms = std::sqrt(sum / static_cast<double>(total));
  return m;
}

void MixMinute(benchmark::State& state, int bought, int upgraded, std::vector<int> unitLevels, bool boost) {
  const auto minute = PlayAMinute(bought, upgraded, std::move(unitLevels), boost);
  Measure m;
  for (auto _ : state) {
    m = Mix(minute, true);
    benchmark::DoNotOptimize(m);
  }
  const Measure music = Mix(minute, false);
  state.counters["coins"] = static_cast<double>(
      std::count_if(minute.begin(), minute.end(), [](const auto& p) { return p.second == "coin"; }));
  state.counters["clips"] = static_cast<double>(minute.size());
  state.counters["peak"] = m.peak;
  state.counters["rms"] = m.rms;
  state.counters["music_rms"] = music.rms;
}

BENCHMARK_CAPTURE(MixMinute, EarlyTown, 4, 0, {2, 0, 0, 0}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MixMinute, MidTown, 10, 2, {5, 3, 2, 0}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MixMinute, LateTown, 16, 16, {12, 10, 8, 6}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MixMinute, LateTownBoosted, 16, 16, {12, 10, 8, 6}, true)->Unit(benchmark::kMillisecond)->Iterations(3);

void MixerStart(benchmark::State& state) {
  for (auto _ : state) {
    platform::audio::Mixer mixer(kRate);
    benchmark::DoNotOptimize(mixer);
  }
}
BENCHMARK(MixerStart)->Unit(benchmark::kMillisecond);

}  // namespace
