// Stars are the player's from the moment they are thrown: a game that ends before they are picked
// up (closed, killed, ended by the phone in the background) gives them back at the next load.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "game/core/Data.h"
#include "game/core/SaveTransfer.h"
#include "TownFixture.h"

namespace {

using Records = engine::MemoryStore::Records;
using testing_town::TownFixture;

game::GameData Saved(const Records& records) {
  const std::optional<game::GameData> data = game::GameData::Parse(records.at("GameData"));
  EXPECT_TRUE(data);
  return data.value_or(game::GameData());
}

/// A town that bought the lawnmower and lot 0 through their buttons (the lot throws its stars),
/// and has run `seconds` since: the stars still lie in the town.
struct TownWithStarsLying {
  TownWithStarsLying() {
    town.Begin();
    town.driver.RunFor(1.0);
    town.TapElement("Canvas/Bottom/Row/LawnmowerButton/Question");
    town.driver.RunFor(8.0);  // the purchase zoom hides the lot buttons for a while
    starsBefore = town.Game().Stars();
    town.TapElement("Canvas/LotButtons/Lot0");
    town.driver.RunFor(4.0);
  }
  TownFixture town;
  std::int32_t starsBefore = 0;
};

TEST(StarsKept, StarsLyingInTheTownSurviveAKillAndComeBackAtTheLoad) {
  TownWithStarsLying live;
  game::GameManager& game = live.town.Game();
  ASSERT_EQ(live.town.Get<game::Segment>("Town/Lots/Lot0").Level(), 1) << "the tap bought lot 0";
  const std::int32_t thrown = game.StarsInTown();
  ASSERT_GE(thrown, live.town.Get<game::Segment>("Town/Lots/Lot0").buyStarsCount);
  EXPECT_EQ(game.Stars(), live.starsBefore) << "the counter rises only when a star is picked up";

  // A kill: the store holds what the last frame committed; no destroy hook runs.
  const Records killed = live.town.store.Committed();
  EXPECT_EQ(Saved(killed).starsInTown, thrown) << "saved in the frame they were thrown";

  TownFixture next(killed);
  next.Begin();
  EXPECT_EQ(next.Game().Stars(), live.starsBefore + thrown);
  EXPECT_EQ(next.Game().StarsInTown(), 0);
  EXPECT_EQ(Saved(next.store.Committed()).stars, live.starsBefore + thrown);
  EXPECT_EQ(Saved(next.store.Committed()).starsInTown, 0) << "given back once, not at every load";
}

TEST(StarsKept, APickedUpStarMovesFromTheTownToTheCounterAndASaveCodeCarriesTheRest) {
  TownWithStarsLying live;
  game::GameManager& game = live.town.Game();
  const std::int32_t thrown = game.StarsInTown();
  ASSERT_GT(thrown, 0);

  const game::DecodedSave decoded = game::DecodeSave(game::EncodeSave(live.town.store));
  ASSERT_TRUE(decoded.records) << decoded.error;
  EXPECT_EQ(game::GameData::Parse(decoded.records->at("GameData"))->starsInTown, thrown);

  // Every star collects itself within 300 s; the global spawner throws more meanwhile.
  live.town.driver.RunFor(301.0);
  const std::int32_t total = game.Stars() + game.StarsInTown();
  EXPECT_GE(game.Stars(), live.starsBefore + thrown);
  EXPECT_LT(game.StarsInTown(), thrown + 16) << "the sky's recent stars only";
  EXPECT_GE(total, live.starsBefore + thrown);
  EXPECT_EQ(Saved(live.town.store.Committed()).stars + Saved(live.town.store.Committed()).starsInTown, total);
}

TEST(StarsKept, ARecordFromBeforeStarsInTheTownWereSavedHasNone) {
  const Records old = {{"GameData", R"({"money":155.0,"stars":4,"centralObjectLevel":0,"segmentsLevels":[]})"}};
  TownFixture town(old);
  town.Begin();
  EXPECT_EQ(town.Game().Stars(), 4);
  EXPECT_EQ(town.Game().StarsInTown(), 0);
}

}  // namespace
