#include <sstream>

#include <gtest/gtest.h>

#include "TownFixture.h"

namespace {

using testing_town::TownFixture;

/// Two minutes of the real town under a scripted player: buy the lawnmower and lot 0, then hold
/// the boost on and off. Returns every record the store holds at the end.
engine::MemoryStore::Records PlayTwoMinutes(std::uint64_t seed) {
  std::ostringstream script;
  {
    // Where the two buttons are: a town of its own (only one game may run at a time).
    TownFixture town;
    town.Begin();
    town.driver.RunFor(1.0);
    const glm::vec2 mower = town.ScreenPosition("Canvas/Bottom/Row/LawnmowerButton/Question");
    const glm::vec2 lot = town.ScreenPosition("Canvas/LotButtons/Lot0");
    script << "1.5 down " << mower.x << " " << mower.y << "\n1.55 up " << mower.x << " " << mower.y << "\n";
    script << "9 down " << lot.x << " " << lot.y << "\n9.05 up " << lot.x << " " << lot.y << "\n";
  }
  for (int k = 0; k < 10; ++k) {
    script << 10 + 10 * k << " down 120 380\n" << 15 + 10 * k << " up 120 380\n";
  }
  TownFixture replay;
  replay.scene.GetRandom().Seed(seed);
  replay.Begin();
  replay.driver.SetScript(platform::ParsePointerScript(script.str(), "determinism"));
  replay.driver.RunFor(120.0);
  replay.scene.Shutdown();
  return replay.store.Committed();
}

TEST(Determinism, TheSameSeedAndInputGiveTheSameSavedState) {
  const engine::MemoryStore::Records a = PlayTwoMinutes(7);
  const engine::MemoryStore::Records b = PlayTwoMinutes(7);
  ASSERT_TRUE(a.count("GameData"));
  ASSERT_TRUE(a.count("Lawnmower")) << "the script bought the lawnmower";
  EXPECT_EQ(a, b);
}

}  // namespace
