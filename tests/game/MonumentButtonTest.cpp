/*
 * Checks the monument button through one purchase cycle: it appears once the stars cover the
 * price, a tap pays, the crown flies to the speed meter, the monument levels up on arrival and the
 * button comes back with the next offer. Each test builds its own MonumentTown and steps one frame
 * before it reads anything. Time passes only through the frame driver, in steps of 0.02 s, so the
 * waits are chosen to fall just before or after a change. At level n the offer is entry n of the
 * price and percentage tables, counted from zero.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/core/Data.h"
#include "MonumentFixture.h"

namespace {

using game::CentralObjectButton;
using testing_town::ExpectNearVec;
using testing_town::kMonumentPercents;
using testing_town::kMonumentPrices;
using testing_town::MonumentTown;

constexpr const char* kButton = "Canvas/MonumentButton";

std::string Caption(int percent) { return "+" + std::to_string(percent) + "%"; }

bool TipShown(MonumentTown& town) { return town.Object("Canvas/DialogTip").ActiveSelf(); }

/// Steps until the crown of a purchase has reached the meter and the monument has levelled up.
bool UntilArrival(MonumentTown& town, int level) {
  // The 3 s limit leaves room for the 2.4 s flight. On a timeout this returns false, so callers
  // wrap it in ASSERT_TRUE rather than go on with a crown still in the air.
  return town.StepUntil([&] { return town.Monument().Level() == level; }, 3.0);
}

TEST(MonumentButton, RevealsWithExactlyTheFirstPriceInStarsAndNotOneLess) {
  // The first price is 3, so the cases are 3 stars, which reveal the button, and 2, which do not.
  for (const int stars : {kMonumentPrices[0], kMonumentPrices[0] - 1}) {
    SCOPED_TRACE(stars);
    const bool enough = stars == kMonumentPrices[0];
    MonumentTown town(stars);
    town.driver->Step();
    EXPECT_EQ(town.Button().IsActive(), enough);
    EXPECT_EQ(TipShown(town), enough);
    town.driver->RunFor(1.0);
    // A shown button may already be pulsing between 1.0 and 1.05, so a lower bound is tested
    // instead of an exact size.
    EXPECT_EQ(town.Scale(kButton).x > 0.9f, enough);
    EXPECT_EQ(town.Clickable().Interactable(), enough);
    if (!enough) {
      EXPECT_EQ(town.Scale(kButton), glm::vec3(0.0f));
      // 2 + 1 = 3 stars: the reveal must also happen later in the run, not just on the first
      // frame.
      town.Game().AddStars(1);
      town.driver->Step();
      EXPECT_TRUE(town.Button().IsActive()) << "the star that makes the price reveals it";
    }
  }
}

TEST(MonumentButton, TheRevealStandsOverTheMonumentWithTheDialogTip) {
  MonumentTown town(kMonumentPrices[0]);
  town.driver->Step();
  const glm::vec2 at = town.Get<engine::RectTransform>(kButton).anchoredPosition;
  EXPECT_EQ(town.Text("Canvas/DialogTip/Text"), CentralObjectButton::kTipText);
  // Both rectangles are children of the canvas with the same default anchors, so their anchored
  // positions can be compared directly.
  ExpectNearVec(town.Get<engine::RectTransform>("Canvas/DialogTip").anchoredPosition, at, 1e-3f, "tip over the button");
  // The monument stands at the world origin.
  const auto& camera = town.Get<engine::Camera>("MainCamera");
  const glm::vec3 origin = camera.WorldToScreenPoint(glm::vec3(0.0f));
  // The button's transform position is in screen pixels, like the projected origin, hence the
  // tolerance of half a pixel.
  ExpectNearVec(glm::vec2(town.Object(kButton).GetTransform().Position()), glm::vec2(origin), 0.5f, "over the monument");
}

TEST(MonumentButton, ALoadedLevelShowsTheButtonAtOnceEvenWithoutStars) {
  // Level 1 with 0 stars: the next price is 5, so the button can be visible here only because of
  // the saved level.
  MonumentTown town(0, MonumentTown::Saved(1, 0));
  town.driver->Step();
  EXPECT_TRUE(town.Button().IsActive());
  EXPECT_FALSE(TipShown(town)) << "a saved game shows no tips";
  town.driver->RunFor(0.6);
  // Exact equality works because the pop has ended and no pulse is running to move the scale.
  EXPECT_EQ(town.Scale(kButton), glm::vec3(1.0f)) << "popped in, not pulsing";
  EXPECT_FALSE(town.Clickable().Interactable());
  EXPECT_FALSE(town.Button().IsBounce());
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Price"), std::to_string(kMonumentPrices[1]));
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Percent"), Caption(kMonumentPercents[1]));
}

TEST(MonumentButton, PulsesFromAffordabilityUntilTheTapEvenIfTheStarsDrop) {
  MonumentTown town(0, MonumentTown::Saved(1, 0));
  town.driver->Step();
  town.driver->RunFor(1.0);
  EXPECT_EQ(town.Scale(kButton), glm::vec3(1.0f));
  // 0 + 5 stars is exactly the price of the second level, which starts the pulse.
  town.Game().AddStars(kMonumentPrices[1]);
  town.driver->Step();
  EXPECT_TRUE(town.Button().IsBounce());
  EXPECT_TRUE(town.Clickable().Interactable());
  // The pulse takes half a second each way, so this wait and the two of 0.5 s below land on a
  // peak, a trough and a peak.
  town.driver->RunFor(0.6);
  EXPECT_NEAR(town.Scale(kButton).x, 1.05f, 1e-3f);

  // 4 stars no longer cover the price of 5: the button stops being clickable, but a pulse once
  // started does not depend on the stars.
  town.Game().AddStars(-1);
  town.driver->RunFor(0.5);
  EXPECT_FALSE(town.Clickable().Interactable());
  EXPECT_TRUE(town.Button().IsBounce()) << "the pulse goes on";
  EXPECT_NEAR(town.Scale(kButton).x, 1.0f, 1e-3f);
  town.driver->RunFor(0.5);
  EXPECT_NEAR(town.Scale(kButton).x, 1.05f, 1e-3f);

  // Brings the stars back to 5 so that the click below can buy.
  town.Game().AddStars(1);
  town.driver->Step();
  town.Clickable().Click();
  town.driver->RunFor(0.2);
  EXPECT_FALSE(town.Button().IsBounce());
  EXPECT_EQ(town.Scale(kButton), glm::vec3(0.0f));
}

TEST(MonumentButton, ATapTakesTheStarsOnceAndLocksTheButtonUntilItReturns) {
  MonumentTown town(kMonumentPrices[0] + 1);
  town.driver->Step();
  town.driver->RunFor(1.0);
  // Kept as a baseline, so that the check after the tap counts just the pulse of that tap.
  const int light = town.driver->Haptics().light;
  // Goes through the pointer at the button's screen position, where the other tests call Click on
  // the component directly.
  town.driver->Tap(glm::vec2(town.Object(kButton).GetTransform().Position()));
  town.driver->Step(2);
  EXPECT_TRUE(town.Button().IsCrownUpdating());
  EXPECT_EQ(town.Game().Stars(), 1);
  EXPECT_EQ(town.driver->Haptics().light, light + 1);

  town.Clickable().Click();
  town.Clickable().Click();
  EXPECT_EQ(town.Game().Stars(), 1) << "one purchase per hand-over";
  // With 101 stars the price is easily covered, so a button that still refuses clicks must be
  // locked by the purchase under way.
  town.Game().AddStars(100);
  town.driver->RunFor(1.0);
  EXPECT_FALSE(TipShown(town)) << "the tap hid the tip";
  EXPECT_FALSE(town.Clickable().Interactable()) << "locked while the crown flies, stars or not";
  EXPECT_EQ(town.Clickable().onClick.Count(), 1u);
}

TEST(MonumentButton, TwoClicksBeforeTheNextFrameBuyOneLevel) {
  // 6 stars pay the first price twice, so a check of the stars alone would let the second click
  // through.
  MonumentTown town(2 * kMonumentPrices[0]);
  town.driver->Step();
  ASSERT_TRUE(town.Clickable().Interactable());
  town.Clickable().Click();
  town.Clickable().Click();
  EXPECT_EQ(town.Game().Stars(), kMonumentPrices[0]);
  ASSERT_TRUE(UntilArrival(town, 1));
  // Waits on past the arrival, so that a second level from the second click would have time to
  // show.
  town.driver->RunFor(1.0);
  EXPECT_EQ(town.Monument().Level(), 1);
}

// Closing the game during the 2.4 s flight keeps what the tap paid for: the stars and the level
// are committed together at the tap, and the next start shows the level.
TEST(MonumentButton, APurchaseIsSavedAsPaidAtTheTapSoClosingDuringTheFlightKeepsIt) {
  // Both records are copied out of the block because the town and its store are destroyed at its
  // end, before the next game starts.
  std::string committed;
  std::string atClose;
  {
    MonumentTown town(kMonumentPrices[0] + 1);
    town.driver->Step();
    town.driver->RunFor(1.0);
    town.Clickable().Click();
    town.driver->Step();  // the frame's commit
    committed = town.store.Committed().at("GameData");
    town.driver->RunFor(1.0);
    // The record already says level 1 while the running monument still says 0. Saving the running
    // level at shutdown would lose the paid upgrade.
    ASSERT_EQ(town.Monument().Level(), 0) << "the crown is still flying";
    town.scene->Shutdown();
    atClose = town.SavedRecord();
  }
  for (const std::string& record : {committed, atClose}) {
    const std::optional<game::GameData> data = game::GameData::Parse(record);
    ASSERT_TRUE(data) << record;
    EXPECT_EQ(data->stars, 1) << record;
    EXPECT_EQ(data->centralObjectLevel, 1) << record;
  }
  // The starting stars are 0 here, so the 1 star found below can only come from the record.
  MonumentTown next(0, atClose);
  next.driver->Step();
  EXPECT_EQ(next.Monument().Level(), 1);
  EXPECT_EQ(next.Game().Stars(), 1);
}

TEST(MonumentButton, TheMonumentLevelsUpWhenTheCrownArrivesAndTheButtonReturnsHalfASecondLater) {
  MonumentTown town(kMonumentPrices[0]);
  town.driver->Step();
  town.driver->RunFor(1.0);
  // The reference is taken before the click because the crown changes parent during the flight,
  // and this path would then no longer find it.
  auto& crown = town.Get<engine::RectTransform>("Canvas/MonumentButton/Image/Crown");
  const engine::Transform& image = town.Object("Canvas/MonumentButton/Image").GetTransform();
  town.Clickable().Click();
  town.driver->RunFor(2.3);
  EXPECT_EQ(town.Monument().Level(), 0) << "the crown is still flying";
  ASSERT_TRUE(UntilArrival(town, 1));
  EXPECT_EQ(town.Text("Canvas/Meter/Crown/Text"), Caption(kMonumentPercents[0]));
  EXPECT_TRUE(town.Object("Canvas/Meter/Crown").ActiveSelf());
  EXPECT_NE(crown.GetTransform().Parent(), &image) << "lent to the meter";

  // 0.46 s and then 0.06 s more put the two groups of checks on either side of the half second.
  town.driver->RunFor(0.46);
  EXPECT_EQ(town.Scale(kButton), glm::vec3(0.0f));
  EXPECT_TRUE(town.Button().IsCrownUpdating());
  town.driver->RunFor(0.06);
  EXPECT_FALSE(town.Button().IsCrownUpdating());
  EXPECT_EQ(crown.GetTransform().Parent(), &image) << "the crown is back in the button's image";
  // The scene lists the crown before StarIcon, so its return has to restore the order as well as
  // the parent.
  EXPECT_EQ(crown.GetTransform().SiblingIndex(), 0);
  ExpectNearVec(crown.anchoredPosition, glm::vec2(0.0f), 1e-6f, "centred");
  ExpectNearVec(glm::vec2(crown.GetTransform().LocalScale()), glm::vec2(1.0f), 1e-6f, "full size");
  EXPECT_GT(town.Scale(kButton).x, 0.0f) << "popping in";

  town.driver->RunFor(0.6);
  EXPECT_NEAR(town.Scale(kButton).x, 1.0f, 1e-3f);
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Price"), std::to_string(kMonumentPrices[1]));
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Percent"), Caption(kMonumentPercents[1]));
  EXPECT_EQ(town.Text("Canvas/MonumentButton/PercentBG"), Caption(kMonumentPercents[1]));
  EXPECT_FALSE(town.Clickable().Interactable()) << "no stars left";
}

TEST(MonumentButton, TheDialogTipShowsOncePerRun) {
  // 3 + 5 = 8 stars pay for two levels, so the button returns affordable and a missing tip cannot
  // be blamed on a lack of stars.
  MonumentTown town(kMonumentPrices[0] + kMonumentPrices[1]);
  town.driver->Step();
  EXPECT_TRUE(TipShown(town));
  town.driver->RunFor(1.0);
  town.Clickable().Click();
  town.driver->RunFor(0.3);
  EXPECT_FALSE(TipShown(town)) << "the purchase hides it";
  ASSERT_TRUE(UntilArrival(town, 1));
  town.driver->RunFor(1.5);
  // The tolerance covers the pulse, which may be anywhere from 1.0 to 1.05 at this moment.
  EXPECT_NEAR(town.Scale(kButton).x, 1.0f, 0.06f) << "back";
  EXPECT_FALSE(TipShown(town)) << "the return shows no tip";
}

TEST(MonumentButton, TheLastPurchaseLeavesTheButtonHiddenAndTheCrownAtScaleZero) {
  // 38 + 5 = 43 stars at level 7: the last price leaves 5.
  MonumentTown town(0, MonumentTown::Saved(7, kMonumentPrices[7] + 5));
  town.driver->Step();
  town.driver->RunFor(1.0);
  ASSERT_TRUE(town.Clickable().Interactable());
  auto& crown = town.Get<engine::RectTransform>("Canvas/MonumentButton/Image/Crown");
  town.Clickable().Click();
  ASSERT_TRUE(UntilArrival(town, 8));
  EXPECT_TRUE(town.Monument().IsFull());
  EXPECT_EQ(town.Game().Stars(), 5);
  // Reaching level 8 shows entry 7, "+190%": the badge gives the bonus of the level reached, while
  // the button offers the one after it.
  EXPECT_EQ(town.Text("Canvas/Meter/Crown/Text"), Caption(kMonumentPercents[7]));
  town.driver->RunFor(0.46);
  EXPECT_GT(crown.GetTransform().LocalScale().x, 0.9f) << "on the meter for half a second";
  town.driver->RunFor(0.06);
  EXPECT_EQ(crown.GetTransform().LocalScale(), glm::vec3(0.0f));
  EXPECT_EQ(crown.GetTransform().Parent(), &town.Object("Canvas/Meter").GetTransform()) << "it never goes home";
  town.driver->RunFor(2.0);
  EXPECT_EQ(town.Scale(kButton), glm::vec3(0.0f));
  // The purchase never counts as finished after the last level, so the button stays locked even
  // when 1000 stars arrive below.
  EXPECT_TRUE(town.Button().IsCrownUpdating());
  town.Game().AddStars(1000);
  town.driver->RunFor(1.0);
  EXPECT_EQ(town.Scale(kButton), glm::vec3(0.0f)) << "nothing more to offer";
  EXPECT_FALSE(town.Clickable().Interactable());
  EXPECT_EQ(town.Monument().Level(), 8);
}

}  // namespace
