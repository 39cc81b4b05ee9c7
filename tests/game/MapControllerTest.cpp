/*
 * Checks how a `MapController` decides which lots can be bought or upgraded, restores lot levels
 * from a saved game, places passengers at bought lots and reports arrays or price tables that do
 * not fit the lots. Most tests hand saved records to a `Town` when it is built, call `Start`, then
 * step the clock and read the map, the buttons or the passengers. `OpenLots` and `PlacedPassenger`
 * reduce that state to values that can be compared. The `Validate` test instead fills bare scenes
 * by hand and never begins them, since the call works from the arrays and settings alone.
 */
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "game/core/Settings.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/neighbourhood/Passenger.h"
#include "NeighbourhoodFixture.h"

namespace {

using testing_town::BoughtMower;
using testing_town::SavedLots;
using testing_town::Town;

/// The lots below level 2 whose next step is open.
std::set<int> OpenLots(const Town& town) {
  std::set<int> open;
  for (int i = 0; i < static_cast<int>(town.lots.size()); ++i) {
    const int level = town[i].segment->Level();
    // The level test comes first, so availability is asked only for the steps 0 to 1 and 1 to 2; a
    // lot at level 2 has no next step and never appears in the set.
    if (level < 2 && town.map->GetAvailable(i, level)) open.insert(i);
  }
  return open;
}

// Purchases run in two chains: the lawnmower opens lots 0 and 1, and buying lot i opens lot i + 2.
// Upgrades form one chain in index order that starts once eight lots are bought.
TEST(MapControllerUnlock, TwoPurchaseChainsAndOneUpgradeChainBehindEightLots) {
  struct Case {
    const char* what;
    std::vector<int> levels;
    bool mower;
    std::set<int> open;
  };
  // With lots 0 to 7 at level 1, lots 8 and 9 are open for purchase through lots 6 and 7, and lot
  // 0 for its upgrade, giving {0, 8, 9}. In the last case lot 1 is already at level 2 while lot 0
  // is not: lot 0 stays open, lot 2 opens behind lot 1, and lot 3 waits because lot 2 is still at
  // level 1.
  const std::vector<Case> cases = {
      {"nothing before the lawnmower", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}},
      {"the lawnmower opens lots 0 and 1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {0, 1}},
      {"lot 0 opens lot 2, not lot 3", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {1, 2}},
      {"lot 1 opens lot 3", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, true, {0, 3}},
      {"each chain runs on by two", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, true, {3, 4}},
      {"seven bought: no upgrade yet", {1, 1, 1, 1, 1, 1, 1, 0, 0, 0}, true, {7, 8}},
      {"the eighth opens lot 0's upgrade only", {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, true, {0, 8, 9}},
      {"lot 0 upgraded opens lot 1's", {2, 1, 1, 1, 1, 1, 1, 1, 0, 0}, true, {1, 8, 9}},
      {"the upgrade chain goes by index", {2, 2, 1, 1, 1, 1, 1, 1, 0, 0}, true, {2, 8, 9}},
      {"an upgrade waits for the lot before it", {1, 2, 1, 1, 1, 1, 1, 1, 0, 0}, true, {0, 2, 8, 9}},
  };
  for (const Case& c : cases) {
    engine::MemoryStore::Records saved{SavedLots(c.levels)};
    if (c.mower) saved.insert(BoughtMower());
    Town town(10, saved);
    town.Start();
    EXPECT_EQ(OpenLots(town), c.open) << c.what;
  }
}

// A lot counts as bought from level 1 and as upgraded at level 2, so levels 1, 0, 2 give two
// bought and one upgraded; the upgraded lot is in both counts.
TEST(MapControllerLoad, SavedLevelsRestoreTheCountsInIndexOrder) {
  Town town(3, {SavedLots({1, 0, 2})});
  town.Start();
  EXPECT_EQ(town.map->BoughtCount(), 2);
  EXPECT_EQ(town.map->UpgradedCount(), 1);
  EXPECT_EQ(town.map->GetSegmentsLevels(), (std::vector<std::int32_t>{1, 0, 2}));
  EXPECT_EQ(town.map->boughtSegments, (std::vector<game::Segment*>{town[0].segment, town[2].segment}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(town[i].segment->Index(), i);
  }
}

TEST(MapControllerLoad, LotsWithoutASavedLevelStartAsInAFreshGame) {
  struct Case {
    const char* what;
    std::string record;
    std::vector<int> presets;
    std::vector<std::int32_t> levels;
    int bought;
  };
  // Each expected level is the larger of the preset and the saved level after clamping. Presets
  // {0, 1, 0} with a saved [2] give {2, 1, 0}: lot 0 takes the save, and the lots past the end of
  // the array keep their presets.
  const std::vector<Case> cases = {
      {"no record", "", {1, 0, 0}, {1, 0, 0}, 1},
      {"a record without lot levels", R"({"money":5})", {1, 0, 0}, {1, 0, 0}, 1},
      {"a shorter array", R"({"money":5,"segmentsLevels":[2]})", {0, 1, 0}, {2, 1, 0}, 2},
      {"levels outside 0..2 are clamped", R"({"money":5,"segmentsLevels":[7,-3,1]})", {}, {2, 0, 1}, 2},
      {"a saved level below the preset keeps the lot", R"({"money":5,"segmentsLevels":[0,2,0]})", {1, 1, 0},
       {1, 2, 0}, 2},
  };
  for (const Case& c : cases) {
    engine::MemoryStore::Records saved;
    // An empty string here means that no record is stored at all, which is a different case from a
    // stored record lacking lot levels.
    if (!c.record.empty()) saved.insert({"GameData", c.record});
    Town town(3, saved, c.presets);
    town.Start();
    EXPECT_EQ(town.map->GetSegmentsLevels(), c.levels) << c.what;
    EXPECT_EQ(town.map->BoughtCount(), c.bought) << c.what << ": each bought lot listed once";
  }
}

TEST(MapControllerLoad, AFreshGameOpensNothingUntilTheLawnmowerIsBought) {
  Town town(4);
  town.Start();
  town.Step(30);
  EXPECT_EQ(town.map->BoughtCount(), 0);
  EXPECT_EQ(town.map->UpgradedCount(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(town[i].button->IsActive()) << i;

  town.mower->Buy();
  town.Step();
  EXPECT_TRUE(town[0].button->IsActive());
  EXPECT_TRUE(town[1].button->IsActive());
  EXPECT_FALSE(town[2].button->IsActive());
  EXPECT_FALSE(town[3].button->IsActive());
}

TEST(MapControllerLoad, ALotWithoutAButtonIsRestoredAndTicksWithoutOne) {
  // The last argument gives the scene two buttons for three lots, so lot 2, saved at level 2, has
  // none.
  Town town(3, {SavedLots({1, 0, 2}), BoughtMower()}, {}, 2);
  town.Start();
  town.Step(30);
  EXPECT_EQ(town.map->GetSegmentsLevels(), (std::vector<std::int32_t>{1, 0, 2}));
  const std::vector<std::string> problems = town.map->Validate(game::Settings::Of(*town.scene));
  EXPECT_EQ(problems, (std::vector<std::string>{"buttons has 2 entries, the scene has 3 lots"}));
}

/// After a request, the passenger just placed: the one standing on the porch of the lot it is
/// a child of (the walk out starts 0.1 s later). -1 when none is.
int PlacedPassenger(const Town& town, int& lot) {
  // The position match is exact, so a passenger is found only until it starts to move. `lot` is
  // written only on a match and keeps the caller's value otherwise.
  for (std::size_t p = 0; p < town.map->passengers.size(); ++p) {
    const engine::Transform& t = town.map->passengers[p]->GetTransform();
    for (int i = 0; i < static_cast<int>(town.lots.size()); ++i) {
      if (t.Parent() == &town[i].segment->GetTransform() && t.LocalPosition() == town[i].porch->LocalPosition()) {
        lot = i;
        return static_cast<int>(p);
      }
    }
  }
  return -1;
}

// Lots 0, 3 and 5 are bought and lot 3 asks, so each draw has two valid destinations.
TEST(MapControllerPassengers, NeverAtTheAskingLotAndFairOverTheOthers) {
  Town town(6, {SavedLots({1, 0, 0, 1, 0, 1})});
  town.Start();
  // A fixed seed makes the draws repeatable, so the statistical check below does not pass or fail
  // by chance from run to run.
  town.scene->GetRandom().Seed(20261223);
  constexpr int kDraws = 300;
  int atLot0 = 0, atLot5 = 0;
  for (int n = 0; n < kDraws; ++n) {
    town.map->SpawnPassenger(3);
    town.driver->RunFor(game::MapController::kPassengerDelay);
    int lot = -1;
    ASSERT_NE(PlacedPassenger(town, lot), -1) << "draw " << n;
    ASSERT_NE(lot, 3) << "draw " << n;
    (lot == 0 ? atLot0 : atLot5) += 1;
  }
  // Chi-squared against an even split, one degree of freedom: 10.83 is the 0.1% level.
  const double expected = kDraws / 2.0;
  // With 150 expected at each lot, a deviation d gives 2 * d * d / 150. A deviation of 28 yields
  // about 10.45 and passes, 29 yields about 11.21 and fails, so each lot must receive 122 to 178
  // of the 300 passengers.
  const double chi2 = ((atLot0 - expected) * (atLot0 - expected) + (atLot5 - expected) * (atLot5 - expected)) / expected;
  EXPECT_LT(chi2, 10.83) << atLot0 << " at lot 0, " << atLot5 << " at lot 5";
}

TEST(MapControllerPassengers, PlacedOnThePorchFacingOutInTurnFromThePool) {
  Town town(3, {SavedLots({1, 1, 0})});
  town.Start();
  std::vector<int> used;
  for (int n = 0; n < 3; ++n) {
    town.map->SpawnPassenger(0);
    // Stops one step short of the delay, so the following single step pins the exact moment of
    // placement. The -1 expected here also shows that the passenger from the previous round has
    // left its porch.
    town.Step(24);
    int lot = -1;
    EXPECT_EQ(PlacedPassenger(town, lot), -1) << "nobody is placed before half a second";
    town.Step();
    used.push_back(PlacedPassenger(town, lot));
    EXPECT_EQ(lot, 1);
    const game::Passenger& p = *town.map->passengers[static_cast<std::size_t>(used.back())];
    EXPECT_TRUE(p.Object().ActiveSelf());
    const glm::vec3 facing = p.GetTransform().Forward() - town[1].porch->Forward();
    EXPECT_LT(glm::length(facing), 1e-5f);
  }
  // The pool holds two passengers, so the third request comes back round to the first.
  EXPECT_EQ(used, (std::vector<int>{0, 1, 0}));
}

TEST(MapControllerPassengers, NoOtherBoughtLotPlacesNobody) {
  struct Case {
    std::vector<int> levels;
    int index;
  };
  // Either nothing is bought, or the only bought lot is the one asking.
  for (const Case& c : {Case{{0, 0, 0}, -1}, Case{{0, 0, 1}, 2}, Case{{0, 2, 0}, 1}}) {
    Town town(3, {SavedLots(c.levels)});
    town.Start();
    town.map->SpawnPassenger(c.index);
    // One second is twice the placement delay, so a passenger placed late would still be noticed.
    town.driver->RunFor(1.0);
    for (const game::Passenger* p : town.map->passengers) {
      EXPECT_FALSE(p->Object().ActiveSelf()) << "asked by lot " << c.index;
      EXPECT_EQ(p->GetTransform().Parent(), nullptr);
    }
    // A request without a destination does not use up a turn in the pool.
    EXPECT_EQ(town.map->passengerIndex, 0);
  }
}

TEST(MapControllerValidate, NamesEachTableAndArrayThatDoesNotFitTheLots) {
  struct Case {
    int lots, buttons, passengers;
    std::size_t buyPrices, upgradePrices;
    std::vector<std::string> problems;
  };
  // A price table may be longer than the number of lots: 20 upgrade prices for 16 lots raise no
  // problem, while 12 buy prices do.
  const std::vector<Case> cases = {
      {3, 3, 2, 3, 3, {}},
      {16, 16, 2, 12, 20, {"housesBuyPrices has 12 entries, the scene has 16 lots"}},
      {16, 16, 2, 16, 1, {"housesUpgradePrices has 1 entry, the scene has 16 lots"}},
      {3, 2, 2, 3, 3, {"buttons has 2 entries, the scene has 3 lots"}},
      {3, 3, 1, 3, 3, {"passengers has 1 entry, the taxi needs 2"}},
  };
  for (const Case& c : cases) {
    engine::Scene scene;
    game::MapController& map = scene.CreateObject("Map").AddComponent<game::MapController>();
    for (int i = 0; i < c.lots; ++i) map.segments.push_back(&scene.CreateObject("Lot").AddComponent<game::Segment>());
    for (int i = 0; i < c.buttons; ++i) {
      map.buttons.push_back(&scene.CreateObject("Button").AddComponent<game::HouseButton>());
    }
    for (int i = 0; i < c.passengers; ++i) {
      map.passengers.push_back(&scene.CreateObject("Passenger").AddComponent<game::Passenger>());
    }
    game::Settings settings;
    // Only the table lengths matter to the expected problems, so every price is the same.
    settings.housesBuyPrices.assign(c.buyPrices, 1.0f);
    settings.housesUpgradePrices.assign(c.upgradePrices, 1.0f);
    EXPECT_EQ(map.Validate(settings), c.problems);
  }

  // Here the segment, button and price counts agree, which leaves the null entries to be reported
  // one by one. Problems accumulate instead of stopping at the first, in the order segments,
  // buttons, passengers.
  engine::Scene scene;
  game::MapController& map = scene.CreateObject("Map").AddComponent<game::MapController>();
  map.segments = {&scene.CreateObject("Lot").AddComponent<game::Segment>(), nullptr};
  map.buttons = {nullptr, nullptr};
  game::Settings settings;
  settings.housesBuyPrices = {1, 2};
  settings.housesUpgradePrices = {1, 2};
  EXPECT_EQ(map.Validate(settings),
            (std::vector<std::string>{"segments entry 1 is empty", "buttons entry 0 is empty", "buttons entry 1 is empty",
                                      "passengers has 0 entries, the taxi needs 2"}));
}

}  // namespace
