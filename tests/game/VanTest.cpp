/*
 * Runs the van through its timed runs in the headless unit town and checks payouts, stars, models,
 * levels, cooldown, boost and saving. `VanTown` extends `UnitFixture` with a unit controller, a
 * van button and the van itself, hidden until `Call` activates and spawns it. A run lasts 15 s,
 * after which the van shrinks, gains a level, is saved and hides; tests wait either for `IsActive`
 * to drop, at the end of the run, or for the object to become inactive, after the shrinking. Time
 * advances only by stepping frames of 0.02 s, so frame counts translate directly into seconds.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/path/PathFollower.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/core/SaveManager.h"
#include "game/monument/CentralObject.h"
#include "game/stars/Star.h"
#include "game/ui/VanButton.h"
#include "game/ui/UnitPanel.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"
#include "UnitFixture.h"

namespace {

/// The van as the scene wires it: a `PathFollower` on "/Path", the `Van` with its seven models
/// (inactive children of "Models", the first also the scene's `body`), its level effect, trail and
/// force effect (an inactive child), three pop-up labels and its own star spawner "/VanStars",
/// which clones the inactive "/StarTemplate".
constexpr const char* kVan = R"([{"name": "Van", "components": [
    {"type": "PathFollower", "path": "/Path", "startPosition": 0.3},
    {"type": "Van", "follower": ".", "body": "Models/Van0", "incomeText": "/Canvas/Popups/Van", "fx": "LevelFX",
     "starsController": "/VanStars", "trail": "Trail", "forceFX": "ForceFX",
     "texts": ["/Canvas/Popups/Van", "/Canvas/VanTexts/A", "/Canvas/VanTexts/B"],
     "vanModels": ["Models/Van0", "Models/Van1", "Models/Van2", "Models/Van3", "Models/Van4", "Models/Van5",
                   "Models/Van6"]}],
  "children": [
    {"name": "Models", "children": [
      {"name": "Van0", "active": false}, {"name": "Van1", "active": false}, {"name": "Van2", "active": false},
      {"name": "Van3", "active": false}, {"name": "Van4", "active": false}, {"name": "Van5", "active": false},
      {"name": "Van6", "active": false}]},
    {"name": "LevelFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "Trail", "components": [{"type": "Trail"}]},
    {"name": "ForceFX", "active": false}]},
  {"name": "VanStars", "components": [{"type": "StarsController", "starPrefab": "/StarTemplate"}]},
  {"name": "StarTemplate", "active": false, "components": [{"type": "Star"}]}])";

// These go in as children of "/Canvas" together with the scene, since the van's `texts` name them
// by absolute path.
constexpr const char* kVanTexts = R"([{"name": "VanTexts", "layer": 5, "components": [{"type": "RectTransform"}],
  "children": [
    {"name": "A", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
    {"name": "B", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]}]}])";

/// The unit town with a unit controller that holds the van and a van button on the canvas, the
/// van hidden as a fresh game leaves it. `Call` does what a tap on the button does.
class VanTown : public testing_town::UnitFixture {
 public:
  // The base constructor has already loaded the scene, run the start-up frame and begun recording
  // earnings, so the controller and the button join a running town. `units` has to be set before
  // `Units()` is used, and `button` before the panel takes it.
  VanTown() : UnitFixture({kVan}, kVanTexts) {
    units = &scene.CreateObject("Units").AddComponent<game::UnitController>();
    engine::WorldObject& buttonObject = scene.CreateObject("VanButton", &Object("Canvas"));
    buttonObject.SetLayer(engine::Layers::Interface);
    // Down in the bottom row, away from the middle of the screen where the boost is held.
    buttonObject.AddComponent<engine::RectTransform>().SetAnchoredPosition({0.0f, -400.0f});
    buttonObject.AddComponent<engine::Image>();
    buttonObject.AddComponent<engine::Button>();
    button = &buttonObject.AddComponent<game::VanButton>();
    Units().van = &Truck();
    units->Object().AddComponent<game::UnitPanel>().vanButton = button;
    // The van's JSON leaves it active so that it takes part in the start-up frame; it is hidden
    // here by hand, after the controller has been given it.
    Truck().Object().SetActive(false);
  }

  // Looks the van up by path each time, which also works while it is hidden; `Call` and the
  // constructor depend on that.
  game::Van& Truck() const { return Get<game::Van>("Van"); }
  game::UnitController& Units() const { return *units; }
  engine::WorldObject& Model(int level) const { return Object("Van/Models/Van" + std::to_string(level)); }

  /// Sends the van on a run, as its button's tap does.
  void Call() {
    Truck().Object().SetActive(true);
    Truck().Spawn(false);
  }
  /// Calls the van and runs until the run has ended and the van is hidden again.
  bool Run() {
    Call();
    // The limit of 20 s leaves room for the 15 s run and the shrinking. False means the van was
    // still showing when the time ran out.
    return RunUntil([this] { return !Truck().Object().ActiveSelf(); }, 20.0);
  }
  /// Stars lying in the town (clones of the template).
  int Stars() const {
    int n = 0;
    for (const auto& o : scene.Objects()) {
      // The template carries a `Star` too and is left out by being inactive. Destroyed stars may
      // still be listed by the scene, so they are skipped explicitly.
      if (o->GetComponent<game::Star>() != nullptr && o->ActiveSelf() && !o->IsDestroyed()) ++n;
    }
    return n;
  }
  // Goes through the game's own save manager, so it checks the record as the game reads it; empty
  // when the van has none.
  std::optional<game::UnitData> SavedVan() { return Get<game::SaveManager>("Game").GetUnitData(Truck().KindName()); }
  int ActivePopUps() const {
    int n = 0;
    for (const char* path : {"Canvas/Popups/Van", "Canvas/VanTexts/A", "Canvas/VanTexts/B"}) {
      n += Object(path).ActiveSelf() ? 1 : 0;
    }
    return n;
  }

  // Neither pointer owns anything: the components belong to objects in `scene`, and both stay null
  // until the constructor body sets them.
  game::UnitController* units = nullptr;
  game::VanButton* button = nullptr;
};

/// Van incomes of the unit test balance, by level (the last entry serves every later level).
constexpr float kVanIncome[] = {5.0f, 6.0f, 7.0f};

TEST(Van, ARunPaysTheLevelIncomeEveryThreeTenthsOfASecondWithoutThePercent) {
  struct Case {
    const char* what;
    bool labels;
  };
  for (const Case c : {Case{"with pop-up labels", true}, Case{"without pop-up labels", false}}) {
    SCOPED_TRACE(c.what);
    VanTown town;
    if (!c.labels) town.Truck().texts.clear();
    // A nonzero percent makes the test meaningful: a payout that took it into account would no
    // longer be exactly 5.
    game::CentralObject::SetPercent(town.scene, 25);
    town.Call();
    // 14 frames are 0.28 s, just short of the first payout; the 15th frame reaches 0.30 s.
    town.Step(14);
    EXPECT_TRUE(town.Earnings().empty());
    town.Step();
    ASSERT_EQ(town.Earnings().size(), 1u) << "the first payout 0.3 s into the run";
    EXPECT_EQ(town.ActivePopUps(), c.labels ? 1 : 0);

    ASSERT_TRUE(town.RunUntil([&] { return !town.Truck().Object().ActiveSelf(); }, 20.0));
    // 15 / 0.3 = 50, so the last payout falls on the very end of the run and must not be lost.
    EXPECT_EQ(town.Earnings().size(), 50u) << "15 s at one payout per 0.3 s";
    for (double e : town.Earnings()) ASSERT_EQ(e, static_cast<double>(kVanIncome[0]));
    town.RunFor(1.0);
    EXPECT_EQ(town.ActivePopUps(), 0) << "every pop-up hides after its second";
  }
}

TEST(Van, GivesAStarAtFourEightAndTwelveSeconds) {
  VanTown town;
  town.Call();
  std::vector<double> starTimes;
  int stars = 0;
  ASSERT_TRUE(town.RunUntil(
      [&] {
        // Only a rise above the highest count so far records a time, so a star that vanished would
        // not add an entry. The time is the van's own run clock, read in the frame in which the
        // star appears.
        if (town.Stars() > stars) {
          stars = town.Stars();
          starTimes.push_back(town.Truck().RunTime());
        }
        return !town.Truck().Object().ActiveSelf();
      },
      20.0));
  ASSERT_EQ(starTimes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(starTimes[i], 4.0 * static_cast<double>(i + 1), 1e-3);
}

TEST(Van, EachRunShowsTheModelOfItsLevelThenLevelsUpAndSaves) {
  VanTown town;
  // Both rounds use the same town: the second starts from the level the first one left behind.
  for (int level = 0; level < 2; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(town.Truck().Level(), level);
    town.Call();
    for (int m = 0; m < 7; ++m) EXPECT_EQ(town.Model(m).ActiveSelf(), m == level) << "model " << m;
    EXPECT_EQ(town.Truck().Body(), &town.Model(level).GetTransform());
    town.RunFor(0.5);
    EXPECT_FLOAT_EQ(town.Model(level).GetTransform().LocalScale().x, 1.0f) << "grown in";

    ASSERT_TRUE(town.RunUntil([&] { return !town.Truck().Object().ActiveSelf(); }, 20.0));
    EXPECT_FALSE(town.Model(level).ActiveSelf());
    EXPECT_EQ(town.Truck().Level(), level + 1);
    EXPECT_FALSE(town.Truck().IsActive());
    const std::optional<game::UnitData> saved = town.SavedVan();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->level, level + 1);
  }
}

TEST(Van, SevenRunsAndThenNeverAgain) {
  VanTown town;
  game::UnitController& units = town.Units();
  for (int run = 1; run <= 7; ++run) {
    SCOPED_TRACE(run);
    // `Run` bypasses the button, so the seven runs follow one another without waiting for the
    // cooldown.
    ASSERT_TRUE(town.Run());
    EXPECT_EQ(town.Truck().Level(), run);
    if (run <= 6) {
      // Exact equality holds because `Run` stops on the frame in which the van hides, before the
      // restarted timer has counted down at all.
      EXPECT_EQ(units.VanTime(), game::UnitController::kVanCooldown) << "the button came back: cooldown restarted";
      EXPECT_TRUE(town.button->IsActive());
    } else {
      // The timer restarted after run 6 keeps counting during run 7. With the 15 s run and the
      // shrinking behind it, it stands more than 15 s below the full cooldown, unless it was
      // restarted again.
      EXPECT_LT(units.VanTime(), game::UnitController::kVanCooldown - 15.0f) << "no new cooldown";
    }
  }
  // Taken as soon as the last run has ended, so the timer must already stand still while the
  // button is shrinking.
  const float frozen = units.VanTime();
  town.RunFor(1.0);
  EXPECT_FALSE(town.button->IsActive()) << "the button hides for good";
  EXPECT_EQ(units.VanTime(), frozen);
  EXPECT_FALSE(units.IsVanAvailable());
  EXPECT_FALSE(town.Truck().Object().ActiveSelf());
}

TEST(Van, MoneyPerSecondIsTwiceTheLevelIncomeAndCountsOnlyDuringARun) {
  struct Case {
    int level;
    float mps;
  };
  // Twice 5, 6 and 7 gives 10, 12 and 14. Level 5 lies past the income table and uses its last
  // entry, hence 14 again.
  for (const Case c : {Case{0, 10.0f}, Case{1, 12.0f}, Case{2, 14.0f}, Case{5, 14.0f}}) {
    VanTown town;
    // `Load` sets the level without starting a run, so `GetMPS` gives the rate of the level even
    // for a waiting van; leaving that van out is up to `GetGeneralMPS`.
    town.Truck().Load(c.level, 0.3);
    EXPECT_EQ(town.Truck().GetMPS(), c.mps) << "level " << c.level;
  }

  VanTown town;
  EXPECT_EQ(town.Units().GetGeneralMPS(), 0.0f) << "a waiting van is never counted";
  town.Call();
  town.Step();
  EXPECT_TRUE(town.Truck().IsActive());
  EXPECT_EQ(town.Units().GetGeneralMPS(), 10.0f);
  // Waits for `IsActive` instead of the hidden object, to stop in the gap where the run is over
  // but the van is still shrinking.
  ASSERT_TRUE(town.RunUntil([&] { return !town.Truck().IsActive(); }, 20.0));
  EXPECT_EQ(town.Units().GetGeneralMPS(), 0.0f) << "not while the van shrinks away";
}

TEST(Van, BoostShowsTheForceEffectAndSpeedsTheVanButTheRunStillLastsFifteenSeconds) {
  VanTown town;
  engine::WorldObject& forceFX = town.Object("Van/ForceFX");
  // Pressed before the call so that the first frame of the run is already boosted. The pointer
  // stays down until `ReleaseBoost`, through the start of the second run.
  town.HoldBoost();
  town.Call();
  int frames = 0;
  // The frame limit of 1000, or 20 s, ends the loop if the run never does. The checks inside also
  // cover the frame in which `IsActive` drops.
  while (town.Truck().IsActive() && frames < 1000) {
    town.Step();
    ++frames;
    ASSERT_TRUE(town.Game().IsForced());
    ASSERT_TRUE(forceFX.ActiveSelf());
    ASSERT_FLOAT_EQ(town.Get<engine::PathFollower>("Van").FollowSpeed(),
                    static_cast<float>(1.2 * game::GameManager::kBoostFactor));
  }
  // 750 x 0.02 s = 15 s. The boost multiplies the follow speed but not the run's clock, so the
  // number of payouts stays at 50 too.
  EXPECT_EQ(frames, 750) << "15 s of plain frame time";
  ASSERT_TRUE(town.RunUntil([&] { return !town.Truck().Object().ActiveSelf(); }, 2.0));
  EXPECT_EQ(town.Earnings().size(), 50u);
  EXPECT_FALSE(forceFX.ActiveSelf()) << "the effect goes with the van";

  // Released during the next run, the effect goes off at once.
  town.Call();
  town.Step();
  EXPECT_TRUE(forceFX.ActiveSelf());
  town.ReleaseBoost();
  town.Step();
  EXPECT_FALSE(forceFX.ActiveSelf());
  EXPECT_TRUE(town.Truck().IsActive());
}

// One finished run brings the van to level 1 and a second is cut off by the save at 7 s. Loading
// must restore level and path position but not resume the run.
TEST(Van, LoadingASaveTakenMidRunLeavesTheVanHiddenAtItsLevel) {
  std::optional<std::string> record;
  double savedAt = 0.0;
  {
    VanTown first;
    ASSERT_TRUE(first.Run());
    first.Call();
    first.RunFor(7.0);
    ASSERT_TRUE(first.Truck().IsActive());
    first.Game().SaveData();
    record = first.store.GetString("Van");
    // No frame passes between the save and this read, so the position can be compared with the
    // stored one.
    savedAt = first.Truck().SplinePosition();
  }
  ASSERT_TRUE(record.has_value());

  VanTown next;
  // Written after the start-up frame, so the record reaches the van only through the explicit
  // `Load` below.
  next.store.SetString("Van", *record);
  const std::optional<game::UnitData> data = next.SavedVan();
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->level, 1) << "the interrupted run does not count";
  game::Van& van = next.Truck();
  // The constructor left the van hidden, so it is shown first; otherwise the check that `Load`
  // hides it would prove nothing.
  van.Object().SetActive(true);
  van.Load(data->level, data->position);

  EXPECT_FALSE(van.Object().ActiveSelf());
  EXPECT_FALSE(van.Body()->Object().ActiveSelf());
  EXPECT_FALSE(van.IsActive());
  EXPECT_EQ(van.Level(), 1);
  EXPECT_DOUBLE_EQ(data->position, savedAt);
  EXPECT_DOUBLE_EQ(van.SplinePosition(), savedAt);
  // Longer than a whole run, so a run resumed by the load would have paid out, dropped stars and
  // raised the level by now.
  next.RunFor(20.0);
  EXPECT_TRUE(next.Earnings().empty());
  EXPECT_EQ(next.Stars(), 0);
  EXPECT_EQ(van.Level(), 1);
}

TEST(Van, ALevelWithoutAModelOfItsOwnStillRuns) {
  struct Case {
    const char* what;
    std::vector<int> models;  // entries of vanModels; -1 for an empty entry
    int level;
    int shown;  // the model shown
  };
  // The level indexes `vanModels`. Level 5 with two entries is held to index 1, while an empty
  // entry or an empty list keeps the body wired in the scene, "Models/Van0".
  for (const Case& c : {Case{"level past the models: the last one", {0, 1}, 5, 1},
                        Case{"an empty entry: the body it has", {0, -1}, 1, 0},
                        Case{"no models at all: the body it has", {}, 2, 0}}) {
    SCOPED_TRACE(c.what);
    VanTown town;
    game::Van& van = town.Truck();
    van.vanModels.clear();
    for (int m : c.models) van.vanModels.push_back(m >= 0 ? &town.Model(m) : nullptr);
    van.Object().SetActive(true);
    van.Load(c.level, 0.3);
    town.Call();
    EXPECT_TRUE(town.Model(c.shown).ActiveSelf());
    EXPECT_EQ(van.Body(), &town.Model(c.shown).GetTransform());
    ASSERT_TRUE(town.RunUntil([&] { return !van.Object().ActiveSelf(); }, 20.0));
    EXPECT_EQ(van.Level(), c.level + 1);
    ASSERT_EQ(town.Earnings().size(), 50u);
    // The income is held to its table separately from the model: level 5 pays entry 2, which is 7,
    // although it shows model 1.
    EXPECT_EQ(town.Earnings()[0], static_cast<double>(kVanIncome[std::min(c.level, 2)]));
  }
}

}  // namespace
