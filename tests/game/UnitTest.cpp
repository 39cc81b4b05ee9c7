/*
 * Checks what units have in common: income and price, money per second, the boost trail, the
 * income pop-up, and what loading, buying and upgrading save. Each test builds a UnitFixture from
 * unit JSON, sometimes edited first to drop a field or start inactive, and reads results back
 * after direct calls or stepped frames. Frames last 0.02 s, so values caught in mid-animation get
 * ranges or tolerances, while finished ones are compared exactly or nearly so.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/camera/Camera.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/camera/ScreenTools.h"
#include "game/core/UIManager.h"
#include "game/monument/CentralObject.h"
#include "game/units/Biker.h"
#include "game/units/Lawnmower.h"
#include "game/units/Postman.h"
#include "UnitFixture.h"

// The rules every unit kind shares, pinned once with the lawnmower as the concrete kind.

namespace {

using testing_town::UnitFixture;

/// `unitJson` with the kind component's field `field` left out.
std::string WithoutKindField(const char* unitJson, const std::string& field) {
  // Takes the JSON of a single object, not an array such as the biker's, and relies on the kind
  // component being the last in "components"; another order would strip the field from the wrong
  // component.
  nlohmann::json j = nlohmann::json::parse(unitJson);
  j["components"].back().erase(field);
  return j.dump();
}

/// `unitJson` for an object that starts inactive, as an unbought unit does.
std::string Inactive(const char* unitJson) {
  nlohmann::json j = nlohmann::json::parse(unitJson);
  j["active"] = false;
  return j.dump();
}

TEST(UnitKinds, LevelOneEarnsTheBaseIncomeAndShowsOnePlusTheIncomeModifier) {
  UnitFixture town({testing_town::kLawnmower, testing_town::kPostman, testing_town::kBiker});
  struct Case {
    const char* kind;
    float baseIncome;
    double mod;    // 1 + income modifier
    float price;   // base price x modifier^2
  };
  // With the fixture's balance the postman gives 50 x 1.2^2 = 72 and 1 + 0.5 = 1.5, the biker 100
  // x 1.25^2 = 156.25 and 1 + 0.25 = 1.25.
  for (const Case& c : {Case{"Lawnmower", 1.0f, 1.1, 13.225f}, Case{"Postman", 2.0f, 1.5, 72.0f},
                       Case{"Biker", 4.0f, 1.25, 156.25f}}) {
    SCOPED_TRACE(c.kind);
    game::Unit& unit = town.Get<game::Unit>(c.kind);
    EXPECT_EQ(unit.KindName(), c.kind) << "the save key";
    unit.Load(1, 0.5);
    EXPECT_EQ(unit.Income(), c.baseIncome);
    EXPECT_NEAR(unit.GetMod(), c.mod, 1e-6);
    EXPECT_NEAR(unit.Price(), c.price, 1e-3f);
  }
}

TEST(Unit, IncomeWithPercentAddsTheMonumentsShare) {
  UnitFixture town({testing_town::kLawnmower});
  const auto& mower = town.Get<game::Lawnmower>("Lawnmower");
  struct Case {
    int percent;
    float income, expected;
  };
  // The share is added on top of the income: 10 + 25 % of 10 = 12.5, and 100 % doubles 3 to 6.
  for (const Case& c : {Case{0, 10.0f, 10.0f}, Case{25, 10.0f, 12.5f}, Case{100, 3.0f, 6.0f}}) {
    game::CentralObject::SetPercent(town.scene, c.percent);
    EXPECT_FLOAT_EQ(mower.GetIncomeWithPercent(c.income), c.expected) << c.percent << " %";
  }
}

TEST(Unit, MoneyPerSecondIsZeroBeforeTheFirstTickThenOneEarningPerBoughtLotPerLap) {
  const std::string unbought = Inactive(testing_town::kLawnmower);
  UnitFixture town({unbought});
  auto& mower = town.Get<game::Lawnmower>("Lawnmower");
  mower.Load(1, 0.5);
  EXPECT_EQ(mower.GetMPS(), 0.0f) << "speed 0: an endless lap";

  mower.Object().SetActive(true);
  town.Step();
  // Lots at levels 1 and 2 (house factor 2), income 1, speed 1.2.
  const float length = town.Path().Length();
  // A lap earns 1 x 1 + 1 x 2 = 3, as lot 0 at level 0 adds nothing, and takes length / 1.2
  // seconds; the rate is the one divided by the other.
  EXPECT_NEAR(mower.GetMPS(), 3.0f * 1.2f / length, 1e-6f);
}

TEST(Unit, TrailTweensOncePerBoostChangeAndAUnitWithoutOneBoostsToo) {
  for (const bool hasTrail : {true, false}) {
    SCOPED_TRACE(hasTrail ? "with a trail" : "without a trail");
    const std::string json = hasTrail ? std::string(testing_town::kLawnmower)
                                      : WithoutKindField(testing_town::kLawnmower, "trail");
    UnitFixture town({json});
    auto& mower = town.Get<game::Lawnmower>("Lawnmower");
    // Present in both passes: leaving out the field cuts only the unit's reference, so the trail's
    // time can still be read and must stay 0.
    auto& trail = town.Get<engine::Trail>("Lawnmower/Trail");
    auto& tweens = town.scene.Tweens();

    town.HoldBoost();
    // Long enough for the tween to have started, short enough to catch it before it reaches 0.4.
    town.RunFor(0.26);
    EXPECT_EQ(mower.IsTrailForced(), hasTrail);
    if (hasTrail) {
      EXPECT_GT(trail.Time(), 0.0f);
      EXPECT_LT(trail.Time(), 0.4f);
    }
    // A tween restarted every frame would still be running and short of its end.
    town.RunFor(0.4);
    EXPECT_EQ(trail.Time(), hasTrail ? 0.4f : 0.0f);
    EXPECT_FALSE(tweens.IsTweening(&trail));
    EXPECT_GT(mower.Speed(), 5.0f) << "boosted";

    town.ReleaseBoost();
    town.RunFor(0.7);
    EXPECT_FALSE(mower.IsTrailForced());
    EXPECT_EQ(trail.Time(), 0.0f);
    EXPECT_FALSE(tweens.IsTweening(&trail));
    EXPECT_FLOAT_EQ(mower.Speed(), 1.2f);
  }
}

TEST(Unit, ASecondPopUpWithinASecondReplacesTheFirstAndIsNotHiddenEarly) {
  UnitFixture town({testing_town::kLawnmower});
  auto& mower = town.Get<game::Lawnmower>("Lawnmower");
  // At 1.2 units a second the mower covers about 2 units in this test, well short of lot 1's lawn
  // at x = -1.5, and lot 0 is unbought, so just the probe lot pays.
  town.Place(mower, 1, {-8.5f, 0.0f, -10.0f});
  // A lot of its own that can be put over the mower and taken away again.
  engine::WorldObject& probe = town.scene.CreateObject("ProbeLot");
  probe.AddComponent<game::Segment>().SetLevel(1);
  engine::WorldObject& lawn = town.AddCollider("Lawn", "Segment", 0, {0, -50, 0}, glm::vec3(2.0f), &probe);
  const engine::Label& label = town.Get<engine::Label>("Canvas/Popups/Lawnmower");
  const auto& rect = *label.GetComponent<engine::RectTransform>();
  const auto& ui = *game::UIManager::Instance(town.scene);
  // Passes over the probe lot; returns the canvas point of the mower where it earned.
  auto pass = [&] {
    // One frame on the mower makes it earn; moving the lawn far below and stepping again ends the
    // contact, so the next pass counts as a new one.
    lawn.GetTransform().SetPosition(mower.GetTransform().Position());
    town.Step();
    lawn.GetTransform().SetPosition({0, -50, 0});
    // Must be read before the second step, which moves the mower on from the point where the
    // pop-up starts.
    const glm::vec3 at = mower.GetTransform().Position();
    town.Step();
    return game::ScreenTools::WorldToCanvasPosition(*ui.Camera(), at + glm::vec3(0, 2, 0), *ui.Canvas(), true);
  };

  const glm::vec2 first = pass();
  ASSERT_EQ(town.Earnings().size(), 1u);
  EXPECT_EQ(rect.AnchoredPosition(), first);
  town.RunFor(0.5);
  const glm::vec2 second = pass();
  ASSERT_EQ(town.Earnings().size(), 2u);
  EXPECT_GT(glm::distance(first, second), 1.0f) << "the mower moved between the two";
  EXPECT_EQ(rect.AnchoredPosition(), second) << "restarted from the new point";

  town.RunFor(0.6);  // past the end the first pop-up would have had
  EXPECT_TRUE(label.Object().ActiveSelf());
  // The pop-up rises 100 in 1 s, slowing down: at 0.6 s it stands at 100 x (1 - 0.4^2) = 84. A
  // frame is worth about 1.6 there, which the tolerance of 3 covers.
  EXPECT_NEAR(rect.AnchoredPosition().y, second.y + 100.0f * (1 - 0.4f * 0.4f), 3.0f) << "rising";
  town.RunFor(0.5);
  EXPECT_FALSE(label.Object().ActiveSelf());
  EXPECT_NEAR(rect.AnchoredPosition().y, second.y + 100.0f, 1e-3f);
}

TEST(Unit, LoadRestoresLevelAndPlaceAndGrowsInWithoutSavingAPurchaseSaves) {
  const std::string unbought = Inactive(testing_town::kLawnmower);
  UnitFixture town({unbought});
  auto& mower = town.Get<game::Lawnmower>("Lawnmower");
  const auto& body = town.Object("Lawnmower/Body").GetTransform();
  const auto commits = town.store.CommitCount();

  mower.Load(2, 0.3);
  EXPECT_EQ(mower.Level(), 2);
  // No frame has run since Load, so the place can be checked this tightly.
  EXPECT_NEAR(mower.SplinePosition(), 0.3, 1e-9);
  EXPECT_EQ(body.LocalScale(), glm::vec3(0.0f));
  EXPECT_NEAR(mower.Income(), 1.1f, 1e-6f) << "income follows the restored level at once";
  town.RunFor(0.6);
  EXPECT_NEAR(glm::distance(body.LocalScale(), glm::vec3(1.0f)), 0.0f, 1e-6f);
  EXPECT_EQ(town.store.CommitCount(), commits) << "a load saves nothing";

  mower.Spawn(false);
  town.Step();
  // Exactly one more commit, counted a frame after the call, so a purchase that saved twice would
  // fail too.
  EXPECT_EQ(town.store.CommitCount(), commits + 1) << "a purchase saves";
}

TEST(Unit, UpgradeRaisesTheEventBeforeTheLevelRisesThenPlaysTheEffectAndSaves) {
  UnitFixture town({testing_town::kLawnmower});
  auto& mower = town.Get<game::Lawnmower>("Lawnmower");
  mower.Load(1, 0.5);
  std::vector<int> levelsSeen;
  // Notes the level at the moment of the event; a single 1 in the list shows that it came once and
  // before the rise to 2.
  game::Unit::OnBuyUpgrade(town.scene).Add(engine::Event<>::Listener::Keyed(&levelsSeen, [&] { levelsSeen.push_back(mower.Level()); }));
  const auto commits = town.store.CommitCount();

  mower.Upgrade();
  town.Step();
  EXPECT_EQ(levelsSeen, std::vector<int>{1});
  EXPECT_EQ(mower.Level(), 2);
  EXPECT_TRUE(town.Get<engine::ParticleEffect>("Lawnmower/LevelFX").IsPlaying());
  EXPECT_EQ(town.store.CommitCount(), commits + 1);
  EXPECT_NEAR(mower.Income(), 1.1f, 1e-6f);
}

}  // namespace
