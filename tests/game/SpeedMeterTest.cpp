/*
 * Follows the speed meter's two images, its text and its crown through simulated time. The colours
 * move between a base look and a boost look: holding a finger on the town brings the boost look
 * until release, while a flash goes there and back in 0.3 seconds each way. Look pairs the live
 * images with the base colours the meter reports, so one object can be asked again as time passes.
 * The last test uses the shipped town to check that purchases set off the flash.
 */
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "game/neighbourhood/Segment.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/units/Unit.h"
#include "game/units/UnitController.h"
#include "MonumentFixture.h"
#include "TownFixture.h"

namespace {

using testing_town::ExpectNearVec;
using testing_town::MonumentTown;

/// A point on the town, clear of every interface element.
constexpr glm::vec2 kTown{100, 300};

/// A bought unit whose money per second is whatever the test says.
class SteadyUnit : public game::Unit {
 public:
  SteadyUnit() { _level = 1; }
  float mps = 0.0f;
  std::string_view KindName() const override { return "Lawnmower"; }
  double GetMod() const override { return 1.0; }
  float GetMPS() const override { return mps; }

 protected:
  // Both updates stay empty because the test unit needs no price or income; its rate comes from
  // mps alone.
  void UpdatePrice() override {}
  void UpdateIncome() override {}
};

/// The meter's two images and the colours they show.
struct Look {
  // The images are held by reference and the base colours by value, so a const Look still compares
  // the colours of the moment. The town must outlive it.
  explicit Look(MonumentTown& town)
      : back(town.Get<engine::Image>("Canvas/Meter")),
        outline(town.Get<engine::Image>("Canvas/Meter/Outline")),
        baseBack(town.Meter().BaseSpeedColor()),
        baseOutline(town.Meter().BaseOutlineColor()) {}
  /// The boost look: the backdrop white with its own alpha, the outline fully opaque.
  void ExpectBoost() const {
    // The two images change in opposite ways: the backdrop turns white and keeps its alpha, the
    // outline keeps its colour and gains alpha.
    ExpectNearVec(back.color, glm::vec4(1.0f, 1.0f, 1.0f, baseBack.w), 1e-3f, "backdrop");
    ExpectNearVec(outline.color, glm::vec4(glm::vec3(baseOutline), 1.0f), 1e-3f, "outline");
  }
  void ExpectBase() const {
    ExpectNearVec(back.color, baseBack, 1e-3f, "backdrop");
    ExpectNearVec(outline.color, baseOutline, 1e-3f, "outline");
  }
  engine::Image& back;
  engine::Image& outline;
  glm::vec4 baseBack;
  glm::vec4 baseOutline;
};

TEST(SpeedMeter, BaseColoursAreTheLayoutsAndTheOutlineHasRoomToBrighten) {
  MonumentTown town;
  town.driver->Step();
  const Look look(town);
  // The bytes are scaled by 255: 0x33 gives 0.2, 0x66 gives 0.4, 0xCC gives 0.8 and 0x80 about
  // 0.502.
  ExpectNearVec(look.baseBack, glm::vec4(0x33, 0x66, 0xCC, 0x80) / 255.0f, 1e-6f, "backdrop");
  // Alpha is all that sets the outline's two looks apart, so an opaque base would make the boost
  // invisible there.
  EXPECT_LT(look.baseOutline.w, 1.0f);
  look.ExpectBase();
}

TEST(SpeedMeter, TheBoostLookStartsOnceWhileHeldAndGoesBackOnceOnRelease) {
  MonumentTown town;
  town.driver->Step();
  const Look look(town);
  town.driver->Down(kTown);
  town.driver->Step();
  ASSERT_TRUE(town.Game().IsForced());
  // Restarted every held frame, the tweens would never get past their first step.
  town.driver->RunFor(0.3);
  EXPECT_TRUE(town.Meter().IsForced());
  look.ExpectBoost();
  // One more second shows that a held boost stays, where a flash would have gone back.
  town.driver->RunFor(1.0);
  look.ExpectBoost();

  town.driver->Up(kTown);
  town.driver->Step();
  EXPECT_FALSE(town.Meter().IsForced());
  town.driver->RunFor(0.3);
  look.ExpectBase();
}

TEST(SpeedMeter, AFlashGoesToTheBoostLookAndBackInSixTenthsOfASecond) {
  MonumentTown town;
  town.driver->Step();
  const Look look(town);
  town.Meter().SpeedUpgrade();
  // At 0.14 s the backdrop's red is still on its way from 0.2 to 1, hence the bounds 0.3 and 0.9.
  // The next 0.16 s reach the peak at 0.3 s, and another 0.3 s end the flash at 0.6 s.
  town.driver->RunFor(0.14);
  EXPECT_GT(look.back.color.x, look.baseBack.x + 0.1f);
  EXPECT_LT(look.back.color.x, 0.9f);
  town.driver->RunFor(0.16);
  look.ExpectBoost();
  town.driver->RunFor(0.3);
  look.ExpectBase();
  EXPECT_FALSE(town.Meter().IsForced()) << "the flash leaves the boost flag alone";
}

TEST(SpeedMeter, AFlashDuringTheBoostEndsInTheBaseColoursWhileStillHeld) {
  MonumentTown town;
  town.driver->Step();
  const Look look(town);
  town.driver->Down(kTown);
  town.driver->RunFor(0.4);
  look.ExpectBoost();
  town.Meter().SpeedUpgrade();
  // Slightly longer than the flash's 0.6 s. The boost look starts once per press and the flash's
  // end does not start it again, so the base colours remain although the boost flag is still set.
  town.driver->RunFor(0.62);
  look.ExpectBase();
  town.driver->RunFor(0.5);
  EXPECT_TRUE(town.Game().IsForced());
  EXPECT_TRUE(town.Meter().IsForced());
  look.ExpectBase();
}

TEST(SpeedMeter, ABoostStartingDuringAFlashTakesOver) {
  MonumentTown town;
  town.driver->Step();
  const Look look(town);
  town.Meter().SpeedUpgrade();
  town.driver->RunFor(0.2);
  town.driver->Down(kTown);
  // The flash is now 0.54 s old and, left alone, would be almost back at the base look. The 0.5 s
  // after that pass its end at 0.6 s and show that its way back no longer runs.
  town.driver->RunFor(0.34);
  look.ExpectBoost();
  town.driver->RunFor(0.5);
  look.ExpectBoost();
}

TEST(SpeedMeter, TextIsTheUnitsMoneyPerSecondRebuiltEveryFrame) {
  MonumentTown town;
  town.driver->Step();
  EXPECT_EQ(town.Text("Canvas/Meter/Text"), "0/sec");
  auto& unit = town.scene->CreateObject("Steady").AddComponent<SteadyUnit>();
  // Replaces the whole chain, so the total shown is this unit's rate alone.
  game::UnitController::Instance(*town.scene)->chain = {&unit};
  struct Case {
    float mps;
    const char* text;
  };
  // Large rates are shortened to one decimal and a suffix, so 1234.5 reads 1.2k. Returning to 0 at
  // the end shows that the text also falls again.
  for (const Case c : {Case{7.5f, "7.5/sec"}, Case{1234.5f, "1.2k/sec"}, Case{2.5e6f, "2.5M/sec"}, Case{0.0f, "0/sec"}}) {
    unit.mps = c.mps;
    town.driver->Step();
    EXPECT_EQ(town.Text("Canvas/Meter/Text"), c.text) << c.mps;
  }
}

TEST(SpeedMeter, AHandOverWithoutAnActionStillRenewsTheCrownOnArrival) {
  MonumentTown town;
  town.driver->Step();
  auto& crown = town.Get<engine::RectTransform>("Canvas/MonumentButton/Image/Crown");
  town.Meter().UpdateCrown(crown, "+42%", nullptr);
  // The two runs bracket the arrival: the crown is still hidden 2.36 s after the call and shown by
  // 2.44 s. With a null action there is nothing to call, yet the crown and both its texts must be
  // renewed.
  town.driver->RunFor(2.36);
  EXPECT_FALSE(town.Object("Canvas/Meter/Crown").ActiveSelf());
  town.driver->RunFor(0.08);
  EXPECT_TRUE(town.Object("Canvas/Meter/Crown").ActiveSelf());
  EXPECT_EQ(town.Text("Canvas/Meter/Crown/Text"), "+42%");
  EXPECT_EQ(town.Text("Canvas/Meter/Crown/TextBG"), "+42%");
}

}  // namespace

namespace {

using testing_town::TownFixture;

// In the shipped town, each kind of purchase flashes the meter once it has taken effect: the
// backdrop reaches the boost look 0.3 s later and is back to its own colour 0.3 s after that.
TEST(SpeedMeter, FlashesAtAUnitUpgradeALotPurchaseAndTheCrownsArrival) {
  struct Case {
    const char* name;
    std::function<void(TownFixture&)> buy;
  };
  const Case cases[] = {
      {"unit upgrade", [](TownFixture& t) { t.Get<game::Unit>("Town/Units/Lawnmower").Upgrade(); }},
      {"lot purchase",
       [](TownFixture& t) {
         engine::Button& button = *t.Get<game::HouseButton>("Canvas/LotButtons/Lot0").ClickTarget();
         // Enabled by hand, so the click does not depend on the town having enabled the button by
         // now.
         button.SetInteractable(true);
         button.Click();
         // ASSERT returns only from this lambda, so the checks in the main loop still run after a
         // failure here.
         ASSERT_EQ(t.Get<game::Segment>("Town/Lots/Lot0").level, 1) << "the lot was bought";
       }},
      {"crown's arrival",
       [](TownFixture& t) {
         // Adds the price of the first monument level, so the click can pay for it.
         t.Game().AddStars(t.Balance().centerObjectPrices[0]);
         t.driver.Step();
         t.Get<engine::Button>("Canvas/MonumentButton").Click();
         const engine::Image& back = t.Get<engine::Image>("Canvas/SpeedMeter");
         const glm::vec4 base = back.color;
         // The level rises when the crown lands, which ends the loop with the flash about to show.
         // The limit of 200 frames turns a crown that never lands into a failed assertion instead
         // of an endless loop.
         for (int frame = 0; frame < 200 && game::CentralObject::Instance(t.scene)->Level() == 0; ++frame) {
           t.driver.Step();
           ExpectNearVec(back.color, base, 1e-3f, "no flash while the crown flies");
         }
         ASSERT_EQ(game::CentralObject::Instance(t.scene)->Level(), 1) << "the crown arrived";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a town of its own, so no flash runs into the next. The lawnmower is saved at
    // level 1, which makes Upgrade a real upgrade and not a first purchase.
    TownFixture town(engine::MemoryStore::Records{{"Lawnmower", R"({"position":0.0,"level":1})"}});
    town.Begin();
    town.Grant(10000.0);
    town.driver.RunFor(1.0);
    const engine::Image& back = town.Get<engine::Image>("Canvas/SpeedMeter");
    const glm::vec4 base = back.color;
    ASSERT_LT(base.x, 0.9f) << "the base look must differ from the boost look";
    c.buy(town);
    // Counted from the moment the purchase took effect; for the crown that is its landing, as its
    // lambda returns only then.
    town.driver.RunFor(0.3);
    ExpectNearVec(back.color, glm::vec4(1.0f, 1.0f, 1.0f, base.w), 0.02f, "boost look");
    // Slightly more than the 0.3 s of the way back, so the strict tolerance applies to a finished
    // flash.
    town.driver.RunFor(0.32);
    ExpectNearVec(back.color, base, 1e-3f, "base look");
  }
}

}  // namespace
