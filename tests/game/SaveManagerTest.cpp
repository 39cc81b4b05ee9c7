/*
 * Checks how the save manager turns game and unit state into JSON records and reads them back,
 * including absent, short and broken ones. Each test builds a GameFixture over an in-memory store,
 * adds what units it needs and calls Begin on the scene before asking the manager anything.
 * Records to be loaded are handed to the fixture's constructor, so they are in place before Begin.
 */
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "engine/path/PathFollower.h"
#include "game/units/Unit.h"

namespace {

using testing_town::GameFixture;

// A unit with its level and position set directly and its price and income updates left empty, so
// that saving can be tested without a real unit's rules.
class TestUnit final : public game::Unit {
 public:
  explicit TestUnit(std::string kind = "Lawnmower") : _kind(std::move(kind)) {}
  std::string_view KindName() const override { return _kind; }
  double GetMod() const override { return 1.0; }
  void Set(int level, double position) {
    _level = level;
    _position = position;
  }
  double Position() const { return _position; }

 protected:
  void UpdatePrice() override {}
  void UpdateIncome() override {}

 private:
  // Owned here because KindName returns a view into it, which stays valid as long as the unit
  // does. It is also the key of the unit's record.
  std::string _kind;
  double _position = 0.0;
};

TEST(SaveManager, FreshStoreHasNoRecords) {
  GameFixture game;
  auto& unit = game.scene->CreateObject("Mower").AddComponent<TestUnit>();
  game.scene->Begin();
  EXPECT_FALSE(game.saveManager->IsData());
  EXPECT_FALSE(game.saveManager->GetUnitData(unit.KindName()).has_value());
  EXPECT_EQ(game.saveManager->GetSegmentLevel(0), 0);
  game.saveManager->SaveGameData(12.5, 3, 0, 1, {2, 1, 0, 0, 0});
  EXPECT_TRUE(game.saveManager->IsData());
  // Saving does not change what Money() answers: it stays 0 although the store now holds 12.5.
  EXPECT_EQ(game.saveManager->Money(), 0.0);
  EXPECT_EQ(*game.store.GetString("GameData"),
            R"({"money":12.5,"stars":3,"centralObjectLevel":1,"segmentsLevels":[2,1,0,0,0],"starsInTown":0})");
}

TEST(SaveManager, UnitRecordRoundTrip) {
  GameFixture game;
  engine::WorldObject& mower = game.scene->CreateObject("Mower");
  auto& path = mower.AddComponent<engine::SplinePath>();
  path.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  auto& follower = mower.AddComponent<engine::PathFollower>();
  follower.path = &path;
  auto& unit = mower.AddComponent<TestUnit>();
  unit.follower = &follower;
  game.scene->Begin();
  unit.Set(3, 0.25);
  follower.SetPosition(0.25);
  game.saveManager->SaveUnit(unit.KindName(), unit.Level(), unit.SplinePosition());
  EXPECT_EQ(*game.store.GetString("Lawnmower"), R"({"position":0.25,"level":3})");
  const auto back = game.saveManager->GetUnitData(unit.KindName());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->level, 3);
  EXPECT_EQ(back->position, 0.25);
}

TEST(SaveManager, StoredLotLevelsAnswerByIndexAndZeroPastTheEnd) {
  // Three levels are stored, so index 2 is the last. Index 3 reads as level 0, and HasSegmentLevel
  // shows that nothing is stored there.
  GameFixture game(engine::MemoryStore::Records{{"GameData", R"({"money":1,"segmentsLevels":[1,0,2]})"}});
  game.scene->Begin();
  EXPECT_EQ(game.saveManager->GetSegmentLevel(0), 1);
  EXPECT_EQ(game.saveManager->GetSegmentLevel(2), 2);
  EXPECT_TRUE(game.saveManager->HasSegmentLevel(2));
  EXPECT_FALSE(game.saveManager->HasSegmentLevel(3));
  EXPECT_EQ(game.saveManager->GetSegmentLevel(3), 0);
  EXPECT_EQ(game.saveManager->GetSegmentLevel(-1), 0);
}

TEST(SaveManager, UnreadableUnitRecordLoadsAsNoRecordAndOthersStillLoad) {
  GameFixture game({{"Lawnmower", "{\"position\":"}, {"Postman", R"({"position":0.5,"level":2})"}});
  auto& mower = game.scene->CreateObject("Mower").AddComponent<TestUnit>("Lawnmower");
  auto& postman = game.scene->CreateObject("Postman").AddComponent<TestUnit>("Postman");
  game.scene->Begin();
  EXPECT_FALSE(game.saveManager->GetUnitData(mower.KindName()).has_value());
  const auto p = game.saveManager->GetUnitData(postman.KindName());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->level, 2);
  // One frame runs before the committed records are read. The broken text must be there unchanged,
  // under the unit's key with ".unreadable" added.
  game.Step();
  EXPECT_EQ(game.store.Committed().at("Lawnmower.unreadable"), "{\"position\":");
}

}  // namespace
