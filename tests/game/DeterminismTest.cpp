#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TownFixture.h"
#include "apps/common/Automation.h"

namespace {

using testing_town::TownFixture;

/// A scripted player: buy the lawnmower and lot 0, then hold the boost on and off `holds` times
/// (each 5 s on, 5 s off, from 10 s on).
std::string PlayerScript(int holds) {
  std::ostringstream script;
  {
    // Where the two buttons are, read from a town of its own.
    TownFixture town;
    town.Begin();
    town.driver.RunFor(1.0);
    const glm::vec2 mower = town.ScreenPosition("Canvas/Bottom/Row/LawnmowerButton/Question");
    const glm::vec2 lot = town.ScreenPosition("Canvas/LotButtons/Lot0");
    script << "1.5 down " << mower.x << " " << mower.y << "\n1.55 up " << mower.x << " " << mower.y << "\n";
    script << "9 down " << lot.x << " " << lot.y << "\n9.05 up " << lot.x << " " << lot.y << "\n";
  }
  for (int k = 0; k < holds; ++k) {
    script << 10 + 10 * k << " down 120 380\n" << 15 + 10 * k << " up 120 380\n";
  }
  return script.str();
}

/// A town seeded and scripted, woken, ready to be played for `seconds`.
struct ScriptedTown {
  ScriptedTown(std::uint64_t seed, const std::string& script, double seconds) : seconds(seconds) {
    town.scene.GetRandom().Seed(seed);
    town.Begin();
    app::AutomationOptions options;
    options.script = app::ParsePointerScript(script, "determinism");
    automation = std::make_unique<app::Automation>(std::move(options));
    town.driver.beforeStep = [this](float dt) { automation->BeforeStep(town.scene, dt); };
  }
  /// Plays the run out; returns every record the store holds at the end.
  engine::MemoryStore::Records Play() {
    town.driver.RunFor(seconds);
    town.scene.Shutdown();
    return town.store.Committed();
  }
  TownFixture town;
  std::unique_ptr<app::Automation> automation;
  double seconds;
};

engine::MemoryStore::Records PlayTwoMinutes(std::uint64_t seed) { return ScriptedTown(seed, PlayerScript(10), 120.0).Play(); }

TEST(Determinism, TheSameSeedAndInputGiveTheSameSavedState) {
  const engine::MemoryStore::Records a = PlayTwoMinutes(7);
  const engine::MemoryStore::Records b = PlayTwoMinutes(7);
  ASSERT_TRUE(a.count("GameData"));
  ASSERT_TRUE(a.count("Lawnmower")) << "the script bought the lawnmower";
  EXPECT_EQ(a, b);
}

TEST(Determinism, TownsSteppedInParallelThreadsSaveWhatEachSavesAlone) {
  // Two different games: other seeds, other holds, other lengths.
  struct Game {
    std::uint64_t seed;
    int holds;
    double seconds;
  };
  const Game games[] = {{7, 10, 120.0}, {11, 3, 90.0}};
  std::vector<std::string> scripts;
  std::vector<engine::MemoryStore::Records> alone;
  for (const Game& g : games) {
    scripts.push_back(PlayerScript(g.holds));
    alone.push_back(ScriptedTown(g.seed, scripts.back(), g.seconds).Play());
  }
  ASSERT_NE(alone[0], alone[1]) << "the two games must differ for the check to mean anything";

  // Each loaded and played on a thread of its own, at the same time.
  std::vector<engine::MemoryStore::Records> together(2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] { together[i] = ScriptedTown(games[i].seed, scripts[i], games[i].seconds).Play(); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

}  // namespace
