// What a start does with a save whose values are out of range or whose records cannot be read:
// the real town over records written by hand.
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "game/core/Data.h"
#include "engine/ui/Graphic.h"
#include "game/units/Unit.h"
#include "TownFixture.h"

namespace {

using Records = engine::MemoryStore::Records;
using testing_town::TownFixture;

// A sound game record for the tests that vary a unit's record, so that whatever goes wrong there
// comes from the unit's record alone.
const std::string kGame = R"({"money":155.0,"stars":3,"centralObjectLevel":2,"segmentsLevels":[1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0]})";

game::GameData Committed(const TownFixture& town) {
  const std::optional<game::GameData> data = game::GameData::Parse(town.store.Committed().at("GameData"));
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. After a
  // failure the default GameData is returned, so the caller's comparisons still run without
  // reading an empty optional.
  EXPECT_TRUE(data);
  return data.value_or(game::GameData());
}

// Reads a unit's record as it was committed. Nothing is returned both when the unit has no record
// and when its text does not parse.
std::optional<game::UnitData> CommittedUnit(const TownFixture& town, const std::string& kind) {
  const auto it = town.store.Committed().find(kind);
  if (it == town.store.Committed().end()) return std::nullopt;
  return game::UnitData::Parse(it->second);
}

TEST(SaveRules, OutOfRangeValuesLoadClampedAndAreSavedBackClamped) {
  // One start: the records it finds, and the check made after the town has run for 20 s. The
  // checks look at the live value and mostly at the committed one too, since a clamp on load alone
  // would leave the bad value in the save.
  struct Case {
    const char* name;
    Records records;
    std::function<void(TownFixture&)> check;
  };
  const Case cases[] = {
      {"unit level -3",
       {{"GameData", kGame}, {"Lawnmower", R"({"position":0.25,"level":-3})"}},
       [](TownFixture& town) {
         const auto& mower = town.Get<game::Unit>("Town/Units/Lawnmower");
         EXPECT_EQ(mower.Level(), 1);
         EXPECT_GT(mower.GetMPS(), 0.0f);
         // At least and not exactly 155, because the mower has been earning during the run.
         EXPECT_GE(town.Game().Money(), 155.0) << "a unit never earns negative money";
         EXPECT_EQ(CommittedUnit(town, "Lawnmower")->level, 1);
       }},
      {"unit level 0",
       {{"GameData", kGame}, {"Lawnmower", R"({"position":0.25,"level":0})"}},
       [](TownFixture& town) {
         const auto& mower = town.Get<game::Unit>("Town/Units/Lawnmower");
         EXPECT_EQ(mower.Level(), 1);
         EXPECT_GT(mower.GetMPS(), 0.0f);
         EXPECT_EQ(CommittedUnit(town, "Lawnmower")->level, 1);
       }},
      {"money -500",
       {{"GameData", R"({"money":-500.0,"stars":3,"centralObjectLevel":2,"segmentsLevels":[]})"}},
       [](TownFixture& town) {
         EXPECT_GE(town.Game().Money(), 0.0);
         EXPECT_GE(Committed(town).money, 0.0);
         // The stars beside the bad money must come through unchanged: one value out of range does
         // not cost the player the rest of the record.
         EXPECT_EQ(Committed(town).stars, 3);
       }},
      {"stars -5",
       {{"GameData", R"({"money":155.0,"stars":-5,"centralObjectLevel":2,"segmentsLevels":[]})"}},
       [](TownFixture& town) {
         EXPECT_EQ(town.Game().Stars(), 0);
         EXPECT_EQ(Committed(town).stars, 0);
         EXPECT_GE(Committed(town).money, 155.0);
       }},
      {"stars at the int32 top, then one more",
       {{"GameData", R"({"money":155.0,"stars":2147483647,"centralObjectLevel":2,"segmentsLevels":[]})"}},
       [](TownFixture& town) {
         // 2147483647 is the largest int32, so a plain int32 sum could not hold one more. The
         // count has to stop at kMaxStars.
         town.Game().AddStars(1);
         EXPECT_EQ(town.Game().Stars(), game::kMaxStars) << "no wrap to a negative count";
         EXPECT_EQ(Committed(town).stars, game::kMaxStars);
       }},
      {"stars and stars in the town past the int32 range",
       {{"GameData", R"({"money":155.0,"stars":99999999999,"centralObjectLevel":2,"segmentsLevels":[],"starsInTown":1e30})"}},
       [](TownFixture& town) {
         EXPECT_EQ(town.Game().Stars(), game::kMaxStars);
         EXPECT_EQ(Committed(town).stars, game::kMaxStars);
       }},
      {"money too large for a double",
       {{"GameData", R"({"money":1e999,"stars":3,"centralObjectLevel":2,"segmentsLevels":[]})"}},
       [](TownFixture& town) {
         // 1e999 is valid JSON but beyond a double, whose largest value is about 1.8e308. It has
         // to become the cap, not infinity and not an unreadable record.
         EXPECT_EQ(town.Game().Money(), game::kMaxMoney);
         EXPECT_EQ(Committed(town).money, game::kMaxMoney);
         EXPECT_EQ(Committed(town).stars, 3) << "the rest of the record is kept";
       }},
      {"money below what a double holds",
       {{"GameData", R"({"money":-1E+99999,"stars":3,"centralObjectLevel":2,"segmentsLevels":[]})"}},
       [](TownFixture& town) {
         EXPECT_EQ(town.Game().Money(), 0.0);
         EXPECT_EQ(Committed(town).stars, 3);
       }},
      {"money past the top and more earned",
       {{"GameData", R"({"money":1.5e305,"stars":3,"centralObjectLevel":2,"segmentsLevels":[]})"}},
       [](TownFixture& town) {
         // 1.5e305 still fits a double, so here the game's own cap does the limiting. The grant on
         // top must leave the money exactly at kMaxMoney.
         town.Grant(1e300);
         EXPECT_EQ(town.Game().Money(), game::kMaxMoney);
         EXPECT_EQ(Committed(town).money, game::kMaxMoney);
       }},
      {"unit level at the int32 top",
       {{"GameData", kGame}, {"Lawnmower", R"({"position":0.25,"level":2147483647})"}},
       [](TownFixture& town) {
         const auto& mower = town.Get<game::Unit>("Town/Units/Lawnmower");
         EXPECT_EQ(mower.Level(), game::kMaxUnitLevel);
         EXPECT_FALSE(std::isnan(mower.Price()));
         EXPECT_GT(mower.Price(), 0.0f) << "the next level's price, never negative or wrapped";
         EXPECT_EQ(CommittedUnit(town, "Lawnmower")->level, game::kMaxUnitLevel);
       }},
      {"unit level past what a double holds",
       {{"GameData", kGame}, {"Lawnmower", R"({"position":0.25,"level":1e400})"}},
       [](TownFixture& town) {
         EXPECT_EQ(town.Get<game::Unit>("Town/Units/Lawnmower").Level(), game::kMaxUnitLevel);
         // A number too large is out of range, not unreadable: the level is clamped and no copy of
         // the text is set aside.
         EXPECT_EQ(town.store.Committed().count("Lawnmower.unreadable"), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TownFixture town(c.records);
    town.Begin();
    // Gives the town time to earn and to commit what it loaded, so the checks see values that have
    // been through play and saving, not just the load.
    town.driver.RunFor(20.0);
    EXPECT_TRUE(std::isfinite(town.Game().Money()));
    c.check(town);
  }
}

// A later unit whose record is sound is kept although an earlier one's cannot be read: the chain
// implies the earlier ones were bought, so they come back at the first level.
TEST(SaveRules, AnUnreadableEarlierUnitKeepsTheLaterSoundOnes) {
  // The mower's text breaks off before its level, so nothing in it can be used, while the
  // Postman's record is complete.
  TownFixture town(Records{{"GameData", kGame},
                           {"Lawnmower", R"({"position":0.25,"level":)"},
                           {"Postman", R"({"position":0.5,"level":5})"}});
  town.Begin();
  town.driver.RunFor(1.0);
  const auto& postman = town.Get<game::Unit>("Town/Units/Postman");
  const auto& mower = town.Get<game::Unit>("Town/Units/Lawnmower");
  EXPECT_TRUE(postman.Object().ActiveSelf());
  EXPECT_EQ(postman.Level(), 5);
  EXPECT_TRUE(mower.Object().ActiveSelf());
  EXPECT_EQ(mower.Level(), 1);
  // The Biker has no record and is not brought back: filling in the missing units stops at what
  // the Postman's record implies.
  EXPECT_FALSE(town.Object("Town/Units/Biker").ActiveSelf());
  EXPECT_EQ(town.store.Committed().at("Lawnmower.unreadable"), R"({"position":0.25,"level":)");
  EXPECT_EQ(CommittedUnit(town, "Postman")->level, 5);
}

// Every unreadable text is kept, numbered; the same text met again is not copied twice.
TEST(SaveRules, EveryUnreadableGameRecordIsKept) {
  const std::string first = R"({"money":155.0,"stars":)";
  const std::string second = R"({"money":9000.0,"st)";
  // The first numbered place is already taken by another text, so the new one has to go to ".2"
  // without replacing it.
  Records records{{"GameData", second}, {"GameData.unreadable", first}};
  {
    TownFixture town(records);
    town.Begin();
    EXPECT_EQ(town.store.Committed().at("GameData.unreadable"), first);
    EXPECT_EQ(town.store.Committed().at("GameData.unreadable.2"), second);
    // Copied out before the town and its store end with this block, to serve as the save of the
    // next start.
    records = town.store.Committed();
  }
  // Set again so that the second start meets this text whatever the first one left under
  // "GameData". It matches the copy in ".2", so a ".3" would be a duplicate.
  records["GameData"] = second;  // the same unreadable text again
  TownFixture again(records);
  again.Begin();
  EXPECT_EQ(again.store.Committed().count("GameData.unreadable.3"), 0u);
  EXPECT_EQ(again.store.Committed().at("GameData.unreadable.2"), second);
}

// While commits fail (a full disk), the player sees why on screen, from the first failure until
// a commit succeeds again.
TEST(SaveRules, TheScreenSaysSavesAreFailingWhileTheyFail) {
  TownFixture town;
  town.Begin();
  const engine::WorldObject& panel = town.Object("Canvas/SaveNotice/Panel");
  const engine::Label& text = town.Get<engine::Label>("Canvas/SaveNotice/Panel/Text");
  town.driver.RunFor(1.0);
  EXPECT_FALSE(panel.ActiveInHierarchy()) << "hidden while saves go through";
  town.store.SetFailCommits(true);
  // The grant gives the game something to save while commits fail, and two frames are allowed for
  // the notice to appear.
  town.Grant(5.0);
  town.driver.Step(2);
  EXPECT_TRUE(panel.ActiveInHierarchy());
  EXPECT_EQ(text.Text(), "Not saved: commits are failing on purpose (retrying)");
  town.driver.RunFor(3.0);
  EXPECT_TRUE(panel.ActiveInHierarchy()) << "for as long as it lasts";
  // No further grant is made: the retries have to get through by themselves, and the notice must
  // be gone within two frames.
  town.store.SetFailCommits(false);
  town.driver.Step(2);
  EXPECT_FALSE(panel.ActiveInHierarchy());
  EXPECT_EQ(town.store.Committed().count("GameData"), 1u);
}

}  // namespace
