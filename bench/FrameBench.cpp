// The cost of one frame of the real town, headless at 0.02 s frames, over an in-memory store.
//
// - Frame/Fresh: a new game (no save), the start-up settled, the pointer up.
// - Frame/LateBoostVan: a late game (every lot upgraded, the monument at level 8, the four units
//   at level 60, money and stars to spare) with the boost held on the town and the van on a
//   run, its second: the first is played outside the timing, so that the town's buffers have
//   met a run's busiest moments. A town whose run nears its end is replaced by a fresh copy
//   outside the timing.
// - Frame/LateUnattended: the same late game left alone, neither tapped nor boosted, for 310
//   game-seconds: the stars nobody taps have piled up to their largest (each collects itself
//   after 300 s, as fast as new ones land). Counter: stars (lying in the town, mean).
//
// - Away/UnattendedEarnings24h: what the late game earns left alone for 24 h, computed (the
//   away earnings' model), the town's laps kept from the call before. Away/UnattendedEarnings24hFirst:
//   the first call on a town just loaded, its laps read from the scene (the loading outside the
//   timing).
//
// - Run/TenMinutes: ten game-minutes of a new game at 0.02 s frames under a scripted player (the
//   lawnmower and lot 0 bought through their buttons, then the boost held half of the time),
//   start-up included: the simulator's rate.
//
// Counters: allocs_per_frame (operator new calls per frame, mean), allocating_frames (the
// share of frames that allocate at all), steady_allocs_per_frame and steady_allocating_frames
// (the same over the steady frames: those in which no object is made and none wakes for the
// first time, which is all but a star's throw and its landing, when its sparkle first shows),
// game_s_per_wall_s (game seconds run per second of wall time, the rate a headless player gets).
// The towns play without the headless driver's log of the clips heard, which grows as it goes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "apps/common/Automation.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "game/core/Data.h"
#include "game/core/Settings.h"
#include "game/core/UnitKinds.h"
#include "game/progress/AwayEarnings.h"
#include "game/stars/Star.h"
#include "game/town/Registration.h"
#include "game/units/Van.h"
#include "platform/headless/FrameDriver.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Counts every allocation of the process; GCC cannot see that these pairs match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr float kFrame = 0.02f;
/// A point on the open town, clear of the interface, where the boost is held.
constexpr glm::vec2 kTownPoint{120.0f, 380.0f};

engine::MemoryStore::Records LateGame() {
  engine::MemoryStore::Records r;
  r["GameData"] = game::GameData()
                      .SetMoney(1.0e12)
                      .SetStars(400)
                      .SetCentralObjectLevel(8)
                      .SetSegmentsLevel(std::vector<std::int32_t>(16, 2))
                      .GetData();
  for (std::size_t i = 0; i < game::kChainUnits.size(); ++i) {
    r[std::string(game::kChainUnits[i].key)] = game::UnitData().SetLevel(60).SetPosition(0.2 * static_cast<double>(i)).GetData();
  }
  r["Van"] = game::UnitData().SetLevel(0).SetPosition(0.0).GetData();
  return r;
}

template <class T>
T* FindComponent(engine::Scene& scene) {
  for (const auto& o : scene.Objects()) {
    if (T* c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

/// Sound out to nowhere.
class QuietAudio final : public engine::AudioOut {
 public:
  float Play(const std::string&) override { return 0.0f; }
  void SetEffectsOn(bool) override {}
  void SetMusicOn(bool) override {}
};

/// The shipped town on a 540×960 screen.
struct Town {
  explicit Town(engine::MemoryStore::Records saved) : store(std::move(saved)) {
    game::RegisterComponents();
    engine::Resources::SetRoot(TOWN_ASSET_DIR);
    scene.GetScreen() = {540.0f, 960.0f};
    scene.SetStore(&store);
    scene.SetAudio(&audio);
    engine::SceneLoader::LoadFile(scene, "scenes/Town.json");
    scene.Begin();
  }
  engine::MemoryStore store;
  QuietAudio audio;
  engine::Scene scene;
  platform::FrameDriver driver{scene, kFrame};
};

/// Allocations counted over timed frames.
struct FrameCounts {
  std::uint64_t frames = 0;
  std::uint64_t allocations = 0;
  std::uint64_t allocating = 0;
  std::uint64_t steadyFrames = 0;
  std::uint64_t steadyAllocations = 0;
  std::uint64_t steadyAllocating = 0;

  /// One frame of `scene`, counted.
  void Step(engine::Scene& scene) {
    const std::uint64_t objects = scene.ObjectsMade();
    const std::uint64_t woken = scene.ComponentsWoken();
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    scene.Step(kFrame);
    const std::uint64_t made = g_allocations.load(std::memory_order_relaxed) - before;
    ++frames;
    allocations += made;
    allocating += made != 0 ? 1 : 0;
    if (scene.ObjectsMade() == objects && scene.ComponentsWoken() == woken) {
      ++steadyFrames;
      steadyAllocations += made;
      steadyAllocating += made != 0 ? 1 : 0;
    }
  }
};

std::unique_ptr<Town> FreshTown() {
  auto town = std::make_unique<Town>(engine::MemoryStore::Records{});
  town->driver.RunFor(10.0);
  return town;
}

/// Plays on until the van's run has ended and it has driven off.
void FinishRun(Town& town, game::Van& van) {
  while (van.IsActive() || van.Object().ActiveSelf()) town.scene.Step(kFrame);
}

/// Sends the van on a run, as its button would.
void SendVan(Town& town, game::Van& van) {
  van.Object().SetActive(true);
  van.Spawn(false);
  town.driver.RunFor(0.5);
}

/// A late game with the boost held and the van 0.5 s into its second run.
std::unique_ptr<Town> LateTownOnARun() {
  auto town = std::make_unique<Town>(LateGame());
  town->driver.RunFor(3.0);
  town->driver.Down(kTownPoint);
  game::Van* van = FindComponent<game::Van>(town->scene);
  if (van == nullptr) return town;
  // One whole run first, so that the town's buffers have met a run's busiest moments.
  SendVan(*town, *van);
  FinishRun(*town, *van);
  SendVan(*town, *van);
  return town;
}

void Report(benchmark::State& state, const FrameCounts& c) {
  auto per = [](std::uint64_t n, std::uint64_t of) {
    return static_cast<double>(n) / static_cast<double>(of == 0 ? 1 : of);
  };
  state.counters["allocs_per_frame"] = benchmark::Counter(per(c.allocations, c.frames));
  state.counters["allocating_frames"] = benchmark::Counter(per(c.allocating, c.frames));
  state.counters["steady_allocs_per_frame"] = benchmark::Counter(per(c.steadyAllocations, c.steadyFrames));
  state.counters["steady_allocating_frames"] = benchmark::Counter(per(c.steadyAllocating, c.steadyFrames));
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(c.frames) * kFrame, benchmark::Counter::kIsRate);
}

void FrameFresh(benchmark::State& state) {
  auto town = FreshTown();
  FrameCounts counts;
  for (auto _ : state) counts.Step(town->scene);
  Report(state, counts);
}

void FrameLateBoostVan(benchmark::State& state) {
  auto town = LateTownOnARun();
  game::Van* van = FindComponent<game::Van>(town->scene);
  if (van == nullptr || !van->IsActive()) {
    state.SkipWithError("the van did not start a run");
    return;
  }
  FrameCounts counts;
  for (auto _ : state) {
    if (!van->IsActive() || van->RunTime() > game::Van::kRunTime - 1.0f) {
      // A fresh copy outside the timing: a town left to play on piles up stars nobody taps.
      state.PauseTiming();
      town.reset();
      town = LateTownOnARun();
      van = FindComponent<game::Van>(town->scene);
      state.ResumeTiming();
    }
    counts.Step(town->scene);
  }
  Report(state, counts);
}

int CountStars(engine::Scene& scene) {
  int n = 0;
  for (const auto& o : scene.Objects()) {
    if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->GetComponent<game::Star>() != nullptr) ++n;
  }
  return n;
}

void FrameLateUnattended(benchmark::State& state) {
  auto town = std::make_unique<Town>(LateGame());
  town->driver.RunFor(310.0);
  FrameCounts counts;
  double stars = 0.0;
  std::uint64_t samples = 0;
  for (auto _ : state) {
    counts.Step(town->scene);
    if ((counts.frames & 1023u) == 0) {
      state.PauseTiming();
      stars += CountStars(town->scene);
      ++samples;
      state.ResumeTiming();
    }
  }
  state.counters["stars"] = samples > 0 ? stars / static_cast<double>(samples) : CountStars(town->scene);
  Report(state, counts);
}

glm::vec2 ScreenPosition(engine::Scene& scene, const char* path) {
  const engine::WorldObject* o = scene.Find(path);
  return o == nullptr ? glm::vec2(-100.0f) : glm::vec2(o->GetTransform().Position());
}

void RunTenMinutes(benchmark::State& state) {
  std::vector<app::TimedPointerEvent> script;
  {
    Town layout({});
    layout.driver.RunFor(1.0);
    const glm::vec2 mower = ScreenPosition(layout.scene, "Canvas/Bottom/Row/LawnmowerButton/Question");
    const glm::vec2 lot = ScreenPosition(layout.scene, "Canvas/LotButtons/Lot0");
    using Kind = engine::PointerEvent::Kind;
    script = {{1.5, {Kind::Down, mower}}, {1.55, {Kind::Up, mower}}, {9.0, {Kind::Down, lot}}, {9.05, {Kind::Up, lot}}};
    for (int k = 0; k < 59; ++k) {
      script.push_back({10.0 + 10.0 * k, {Kind::Down, kTownPoint}});
      script.push_back({15.0 + 10.0 * k, {Kind::Up, kTownPoint}});
    }
  }
  std::uint64_t frames = 0;
  for (auto _ : state) {
    Town town({});
    app::AutomationOptions options;
    options.script = script;
    app::Automation automation(std::move(options));
    town.driver.beforeStep = [&](float dt) { automation.BeforeStep(town.scene, dt); };
    town.driver.RunFor(600.0);
    frames += town.scene.FrameCount();
  }
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(frames) * kFrame, benchmark::Counter::kIsRate);
}

constexpr double kDay = 24.0 * 3600.0;

void AwayUnattendedEarnings(benchmark::State& state) {
  auto town = std::make_unique<Town>(LateGame());
  town->driver.RunFor(3.0);
  double earned = 0.0;
  for (auto _ : state) {
    earned = game::UnattendedEarnings(town->scene, kDay);
    benchmark::DoNotOptimize(earned);
  }
  state.counters["earned"] = earned;
}

void AwayUnattendedEarningsFirst(benchmark::State& state) {
  double earned = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto town = std::make_unique<Town>(LateGame());
    town->driver.RunFor(3.0);
    state.ResumeTiming();
    earned = game::UnattendedEarnings(town->scene, kDay);
    benchmark::DoNotOptimize(earned);
    state.PauseTiming();
    town.reset();
    state.ResumeTiming();
  }
  state.counters["earned"] = earned;
}

}  // namespace

BENCHMARK(AwayUnattendedEarnings)->Name("Away/UnattendedEarnings24h")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(AwayUnattendedEarningsFirst)->Name("Away/UnattendedEarnings24hFirst")->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(RunTenMinutes)->Name("Run/TenMinutes")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FrameFresh)->Name("Frame/Fresh")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(FrameLateBoostVan)->Name("Frame/LateBoostVan")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(FrameLateUnattended)->Name("Frame/LateUnattended")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
