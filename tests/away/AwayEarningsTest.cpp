// The computed earnings of a town left alone against the same town played headless, frame by
// frame at the game's 0.02 s, over several seeds of the game's random source (the taxi's
// passengers and the stars' landings draw from it).
//
// Each row: a town (early, mid, late) and a span (10 min, 1 h, the away cap), the model asked
// as the town loads (as the game asks on start) or a while into play (as on a return to a hidden
// page). The model must lie within 2 % of the replays' mean, or, where the seeds themselves
// spread wider than that (the short spans: a taxi ride more or less), within their own range.
// The same for the stars the town gains. The table is printed: model, the replays' mean, min and
// max, and the error against the mean.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "game/core/Data.h"
#include "game/core/GameManager.h"
#include "game/core/UnitKinds.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/progress/AwayEarnings.h"
#include "game/town/Registration.h"
#include "game/units/Unit.h"
#include "game/units/UnitController.h"
#include "platform/headless/FrameDriver.h"

namespace {

constexpr float kFrame = 0.02f;
constexpr double kMinute = 60.0, kHour = 3600.0;
/// The longest absence the town pays for (the away loop's cap, until it is read from the shipped
/// settings).
constexpr double kAwayCapSeconds = 8.0 * kHour;
/// Seeds per town: enough that the short spans' own spread shows.
constexpr int kSeeds = 8;

struct TownState {
  const char* name;
  std::vector<std::int32_t> lots;
  std::int32_t monument;
  /// Level of each chain unit, 0 for not bought.
  std::vector<std::int32_t> units;
};

engine::MemoryStore::Records Records(const TownState& t) {
  engine::MemoryStore::Records r;
  std::vector<std::int32_t> lots = t.lots;
  lots.resize(16, 0);
  r["GameData"] = game::GameData().SetMoney(0.0).SetStars(0).SetCentralObjectLevel(t.monument).SetSegmentsLevel(lots).GetData();
  for (std::size_t i = 0; i < game::kChainUnits.size() && i < t.units.size(); ++i) {
    if (t.units[i] <= 0) continue;
    r[std::string(game::kChainUnits[i].key)] =
        game::UnitData().SetLevel(t.units[i]).SetPosition(0.2 * static_cast<double>(i)).GetData();
  }
  return r;
}

/// An early town (the first units, a few lots), a mid one (all four units, every lot bought,
/// some upgraded, the monument half-way) and the late one the frame benchmarks use (every lot
/// upgraded, the monument full, the units at level 60).
std::vector<TownState> Towns() {
  return {
      {"early", {1, 1, 1, 1, 1, 1}, 1, {8, 3, 0, 0}},
      {"mid", {2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 4, {30, 24, 16, 5}},
      {"late", std::vector<std::int32_t>(16, 2), 8, {60, 60, 60, 60}},
  };
}

struct Town {
  Town(const TownState& state, std::uint64_t seed) : store(Records(state)) {
    game::RegisterComponents();
    engine::Resources::SetRoot(TOWN_ASSET_DIR);
    scene.GetScreen() = {540.0f, 960.0f};
    scene.SetStore(&store);
    engine::SceneLoader::LoadFile(scene, "scenes/Town.json");
    scene.GetRandom().Seed(seed);
    scene.Begin();
    driver.Step();
  }
  ~Town() { scene.Shutdown(); }
  double Money() const { return game::GameManager::Instance(scene)->Money(); }
  double Stars() const {
    const game::GameManager& gm = *game::GameManager::Instance(scene);
    return static_cast<double>(gm.Stars()) + static_cast<double>(gm.StarsInTown());
  }
  engine::MemoryStore store;
  engine::Scene scene;
  platform::FrameDriver driver{scene, kFrame};
};

struct Figures {
  double model = 0.0, mean = 0.0, lo = 0.0, hi = 0.0;
  double Error() const { return mean != 0.0 ? (model - mean) / mean : (model == 0.0 ? 0.0 : 1.0); }
  bool Agrees() const { return std::fabs(Error()) <= 0.02 || (model >= lo && model <= hi); }
};

Figures Summarise(double model, const std::vector<double>& runs) {
  Figures f;
  f.model = model;
  f.lo = *std::min_element(runs.begin(), runs.end());
  f.hi = *std::max_element(runs.begin(), runs.end());
  for (double r : runs) f.mean += r / static_cast<double>(runs.size());
  return f;
}

/// Plays each town for each seed, lets `prepare` play it up to the moment the model is asked,
/// and compares the model with what the town earns from there, span by span; prints the table.
void CompareWithReplays(const std::vector<TownState>& towns, const std::vector<double>& spans,
                        void (*prepare)(Town& town, int seed)) {
  struct Run {
    std::size_t town;
    int seed;
    std::vector<double> models, modelStars, earned, stars;
  };
  std::vector<Run> runs;
  for (std::size_t t = 0; t < towns.size(); ++t) {
    for (int s = 1; s <= kSeeds; ++s) runs.push_back({t, s, {}, {}, {}, {}});
  }
  auto play = [&](Run& run) {
    Town town(towns[run.town], static_cast<std::uint64_t>(run.seed));
    prepare(town, run.seed);
    for (double span : spans) {
      run.models.push_back(game::UnattendedEarnings(town.scene, span));
      run.modelStars.push_back(game::UnattendedStars(town.scene, span));
    }
    const double money0 = town.Money(), stars0 = town.Stars();
    double played = 0.0;
    for (double span : spans) {
      town.driver.RunFor(span - played);
      played = span;
      run.earned.push_back(town.Money() - money0);
      run.stars.push_back(town.Stars() - stars0);
    }
  };
  // The towns play on a few threads at once, each taking the next run.
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < runs.size(); i = next++) play(runs[i]);
    });
  }
  for (std::thread& t : threads) t.join();

  std::printf("%-6s %6s | %14s %14s %14s %14s %8s | %8s %8s %6s %6s\n", "town", "span", "model", "replay mean", "min", "max",
              "error", "stars", "mean", "min", "max");
  for (std::size_t t = 0; t < towns.size(); ++t) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
      std::vector<double> earned, stars;
      double model = 0.0, modelStars = 0.0;
      for (const Run& run : runs) {
        if (run.town != t) continue;
        earned.push_back(run.earned[i]);
        stars.push_back(run.stars[i]);
        // Asked at the same moment of each seed's game the model answers the same but for the
        // taxi's state then; its mean over the seeds is compared.
        model += run.models[i] / kSeeds;
        modelStars += run.modelStars[i] / kSeeds;
      }
      const Figures money = Summarise(model, earned);
      const Figures star = Summarise(modelStars, stars);
      std::printf("%-6s %5.0fm | %14.0f %14.0f %14.0f %14.0f %+7.2f%% | %8.1f %8.1f %6.0f %6.0f\n", towns[t].name,
                  spans[i] / kMinute, money.model, money.mean, money.lo, money.hi, 100.0 * money.Error(), star.model,
                  star.mean, star.lo, star.hi);
      EXPECT_TRUE(money.Agrees()) << towns[t].name << " " << spans[i] << " s: model " << money.model << ", replays "
                                  << money.mean << " [" << money.lo << ", " << money.hi << "]";
      EXPECT_TRUE(star.Agrees()) << towns[t].name << " " << spans[i] << " s: stars " << star.model << ", replays "
                                 << star.mean << " [" << star.lo << ", " << star.hi << "]";
    }
  }
}

TEST(AwayEarnings, AgreeWithTheTownPlayedAloneFromItsLoad) {
  std::vector<double> spans = {10 * kMinute, kHour, kAwayCapSeconds};
#ifdef TOWN_AWAY_SHORT_SPANS
  spans.pop_back();  // not the cap under the sanitizers (tests/CMakeLists.txt says why)
#endif
  CompareWithReplays(Towns(), spans, [](Town&, int) {});
}

/// Asked a while into play, the units stand anywhere: the taxi riding, cruising to a passenger
/// or dropping one off, the postman perhaps at a box, the stars' timer part-way.
TEST(AwayEarnings, AgreeWithTheTownPlayedAloneFromAnyMoment) {
  const std::vector<TownState> all = Towns();
  CompareWithReplays({all[1], all[2]}, {10 * kMinute, kHour}, [](Town& town, int seed) { town.driver.RunFor(60.0 + 37.3 * seed); });
}

/// The model kept from an ask is read again once the town has changed: a lot upgraded (its
/// house factor in every unit's earnings there, the taxi's fare) and the next unit bought.
TEST(AwayEarnings, AgreeAfterTheTownChangesBetweenAsks) {
  TownState early = Towns()[0];
  early.name = "grown";
  CompareWithReplays({early}, {10 * kMinute, kHour}, [](Town& town, int seed) {
    town.driver.RunFor(20.0 + 11.0 * seed);
    EXPECT_GT(game::UnattendedEarnings(town.scene, kHour), 0.0);
    const game::MapController& map = *game::MapController::Instance(town.scene);
    map.segments[1]->Load(2);
    map.segments[6]->Load(1);
    game::UnitController& units = *game::UnitController::Instance(town.scene);
    units.chain[2]->Object().SetActive(true);
    units.chain[2]->Load(5, 0.4);
    town.driver.RunFor(1.0);
  });
}

/// Without the taxi nothing is left to chance: the lawnmower, the postman and the biker earn in
/// the model to the coin what they earn in play, from the load (the lots' post boxes and houses
/// growing in) and from a moment part-way through their laps.
TEST(AwayEarnings, UnitsOnLapsEarnToTheCoin) {
  std::vector<TownState> towns = Towns();
  for (TownState& t : towns) t.units.resize(3);
  for (const TownState& state : towns) {
    for (const double warmUp : {0.0, 123.4}) {
      Town town(state, 1);
      town.driver.RunFor(warmUp);
      const double tenMinutes = game::UnattendedEarnings(town.scene, 10 * kMinute);
      const double hour = game::UnattendedEarnings(town.scene, kHour);
      const double money0 = town.Money();
      town.driver.RunFor(10 * kMinute);
      EXPECT_NEAR(tenMinutes, town.Money() - money0, 1e-9 * tenMinutes) << state.name << " after " << warmUp << " s, 10 min";
      town.driver.RunFor(kHour - 10 * kMinute);
      EXPECT_NEAR(hour, town.Money() - money0, 1e-9 * hour) << state.name << " after " << warmUp << " s, 1 h";
    }
  }
}

/// No span, a negative one, one that is not a number: nothing. One past any clock (infinity, a
/// clock set years ahead) pays as the longest span the model counts, never more, and in time.
TEST(AwayEarnings, SpansOutsideAnyAbsence) {
  Town town(Towns()[2], 1);
  for (double span : {0.0, -60.0, std::nan("")}) {
    EXPECT_EQ(game::UnattendedEarnings(town.scene, span), 0.0) << span;
    EXPECT_EQ(game::UnattendedStars(town.scene, span), 0.0) << span;
  }
  const double years = game::UnattendedEarnings(town.scene, 1.0e8);
  EXPECT_GT(years, game::UnattendedEarnings(town.scene, kAwayCapSeconds));
  EXPECT_TRUE(std::isfinite(years));
  EXPECT_EQ(game::UnattendedEarnings(town.scene, std::numeric_limits<double>::infinity()), years);
  EXPECT_EQ(game::UnattendedEarnings(town.scene, 1.0e300), years);
}

}  // namespace
