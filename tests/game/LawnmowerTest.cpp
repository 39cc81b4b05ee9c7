/*
 * Drives a lawnmower over lots and checks what it earns, the popup it shows and when its grass
 * effect plays. MowerTown places the mower in a town fixture, and tests either let it drive along
 * x or move colliders onto it and step the town. Both earning and the effect depend on entering
 * and leaving trigger colliders, so a test has to run steps after a move before it looks at the
 * result.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ParticleEffect.h"
#include "engine/ui/Graphic.h"
#include "game/core/UIManager.h"
#include "game/monument/CentralObject.h"
#include "game/units/Lawnmower.h"
#include "UnitFixture.h"

namespace {

using testing_town::UnitFixture;

/// A lawnmower on the bottom edge, at unit level 1 unless placed again.
struct MowerTown {
  MowerTown() { town.Place(mower, 1, {-8.5f, 0.0f, -10.0f}); }
  float X() const { return mower.GetTransform().Position().x; }
  /// Runs until the mower's centre has passed `x`.
  bool DriveTo(float x) {
    // Gives up after 60 s and returns false, so callers assert the result; a stuck mower then
    // fails the test instead of hanging it.
    return town.RunUntil([&] { return X() > x; }, 60.0);
  }

  // Must stay ahead of the two references, which are looked up in the town while the members are
  // initialised in declaration order.
  UnitFixture town{{testing_town::kLawnmower}};
  game::Lawnmower& mower = town.Get<game::Lawnmower>("Lawnmower");
  engine::ParticleEffect& grass = town.Get<engine::ParticleEffect>("Lawnmower/Grass");
};

TEST(Lawnmower, EarnsOnLeavingABoughtLotWithTheHouseFactorAndTheMonumentPercent) {
  struct Case {
    int unitLevel;
    int lot;
    bool boosted;
    std::vector<double> earned;  // P(I x h) at 25 %: I = 1 at unit level 1, 1.1 at level 2; h = 2
  };
  // Lots 0, 1 and 2 stand for not bought, bought and upgraded. Unit level 2 on lot 2 gives 1.1 * 2
  // * 1.25 = 2.75. The boosted case expects the same 2.5 as the plain one: a boost does not change
  // the amount.
  for (const Case& c : {Case{1, 0, false, {}}, Case{1, 1, false, {1.25}}, Case{1, 2, false, {2.5}},
                       Case{2, 1, false, {1.375}}, Case{2, 2, false, {2.75}}, Case{1, 2, true, {2.5}}}) {
    SCOPED_TRACE("unit level " + std::to_string(c.unitLevel) + ", lot " + std::to_string(c.lot) +
                 (c.boosted ? ", boosted" : ""));
    MowerTown t;
    game::CentralObject::SetPercent(t.town.scene, 25);
    const float lawnX = t.town.Position("Lots/Lot" + std::to_string(c.lot) + "/Lawn").x;
    // Starts three units before the lawn's centre, so the mower drives onto the lot and its entry
    // is part of the run.
    t.town.Place(t.mower, c.unitLevel, {lawnX - 3.0f, 0.0f, -10.0f});
    if (c.boosted) t.town.HoldBoost();

    // Over the lot (and its post box) nothing is earned yet; leaving it earns once.
    ASSERT_TRUE(t.DriveTo(lawnX + 1.0f));
    EXPECT_TRUE(t.town.Earnings().empty());
    ASSERT_TRUE(t.DriveTo(lawnX + 2.4f));
    // Asserted because the lines below index the first entry.
    ASSERT_EQ(t.town.Earnings().size(), c.earned.size());
    if (c.earned.empty()) continue;
    EXPECT_NEAR(t.town.Earnings()[0], c.earned[0], 1e-6);
    const engine::Label& popup = t.town.Get<engine::Label>("Canvas/Popups/Lawnmower");
    EXPECT_TRUE(popup.Object().ActiveSelf());
    EXPECT_EQ(popup.Text(), "+" + game::UIManager::ConvertDouble(c.earned[0]));
  }
}

TEST(Lawnmower, GrassEffectPlaysOnLotsAndStopsOnAnyOtherTrigger) {
  MowerTown t;
  // Parked far below the town, where the colliders cannot touch the mower until a test step brings
  // them up.
  engine::WorldObject& lotA = t.town.AddCollider("LawnA", "Segment", 0, {0, -50, 0}, glm::vec3(2.0f));
  engine::WorldObject& lotB = t.town.AddCollider("LawnB", "Segment", 0, {0, -50, 0}, glm::vec3(2.0f));
  engine::WorldObject& box = t.town.AddCollider("Box", "Postbox", 0, {0, -50, 0}, glm::vec3(2.0f));
  auto enter = [&](engine::WorldObject& o) {
    // Uses the mower's current position, since it moves on with every step; the step then lets the
    // trigger register.
    o.GetTransform().SetPosition(t.mower.GetTransform().Position());
    t.town.Step();
  };
  auto leave = [&](engine::WorldObject& o) {
    o.GetTransform().SetPosition({0, -50, 0});
    t.town.Step();
  };

  EXPECT_TRUE(t.mower.IsFXEnabled());
  EXPECT_TRUE(t.grass.IsPlaying()) << "plays from the start";

  enter(box);
  EXPECT_FALSE(t.grass.IsPlaying()) << "another tag stops it";
  leave(box);
  EXPECT_FALSE(t.grass.IsPlaying()) << "leaving never changes it";

  enter(lotA);
  EXPECT_TRUE(t.grass.IsPlaying());
  // Stopped behind the mower's back: a second lot in a row does not play it again.
  t.grass.Stop();
  enter(lotB);
  EXPECT_FALSE(t.grass.IsPlaying());
  EXPECT_TRUE(t.mower.IsFXEnabled());
  leave(lotB);
  leave(lotA);
  EXPECT_TRUE(t.mower.IsFXEnabled());

  enter(box);
  EXPECT_FALSE(t.mower.IsFXEnabled());
}

TEST(Lawnmower, ATaggedColliderOutsideEveryLotEarnsNothingWhenLeft) {
  MowerTown t;
  const glm::vec3 at = t.mower.GetTransform().Position();
  engine::WorldObject& stray = t.town.AddCollider("Stray", "Segment", 0, at, glm::vec3(2.0f));
  // Lets the overlap register first; without it, moving the collider away would not count as
  // leaving.
  t.town.Step(2);
  stray.GetTransform().SetPosition({0, -50, 0});
  t.town.Step(2);
  EXPECT_TRUE(t.town.Earnings().empty());
  EXPECT_FALSE(t.town.Get<engine::Label>("Canvas/Popups/Lawnmower").Object().ActiveSelf());
}

}  // namespace
