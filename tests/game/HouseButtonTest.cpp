/*
 * Tests one lot button by itself: showing, hiding, taps, enabling and the icon swap. A test calls
 * the button, lets simulated time pass through the driver, then looks at scale, active state and
 * callbacks. Show, hide and bounce all work on the same local scale, so several tests interrupt
 * one with another and check which completion still runs. The fixture leaves the button inactive,
 * so a test has to show or activate it first.
 */
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/neighbourhood/HouseButton.h"
#include "platform/headless/FrameDriver.h"
#include "NeighbourhoodFixture.h"

namespace {

using testing_town::CountBounces;

/// A lot button on its own, hidden as the layout leaves it, with its two icons.
class HouseButtonTest : public ::testing::Test {
 protected:
  HouseButtonTest() {
    engine::WorldObject& o = scene.CreateObject("HouseButton");
    // Switched off before the scene wakes, so the start hook has not run yet; two tests below
    // depend on that.
    o.SetActive(false);
    rect = &o.AddComponent<engine::RectTransform>();
    o.AddComponent<engine::Image>();
    element = &o.AddComponent<engine::Button>();
    button = &o.AddComponent<game::HouseButton>();
    engine::WorldObject& buy = scene.CreateObject("BuyIcon", &o);
    button->buyIcon = &buy.AddComponent<engine::RectTransform>();
    engine::WorldObject& upgrade = scene.CreateObject("UpgradeIcon", &o);
    // Starts at size zero because ChangeIcon grows it from nothing once the buy icon has gone.
    upgrade.GetTransform().SetLocalScale(glm::vec3(0.0f));
    button->upgradeIcon = &upgrade.AddComponent<engine::RectTransform>();
    scene.Begin();
  }

  /// Shows the button and lets the pop-in finish.
  void Shown() {
    button->ShowButton(nullptr);
    // The pop-in ends between 0.45 and 0.55 s, as the first test shows, so 0.6 s is past it.
    driver.RunFor(0.6);
  }
  engine::Transform& T() const { return rect->GetTransform(); }

  engine::Scene scene;
  platform::FrameDriver driver{scene, 0.02f};
  engine::RectTransform* rect = nullptr;
  engine::Button* element = nullptr;
  game::HouseButton* button = nullptr;
};

TEST_F(HouseButtonTest, ShowWorksBeforeTheStartHook) {
  int shown = 0;
  ASSERT_FALSE(button->HasStarted());
  button->ShowButton([&] { ++shown; });
  EXPECT_TRUE(button->IsActive());
  EXPECT_TRUE(button->Object().ActiveSelf());
  // The pop-in sets its starting size within the call, so the button is not seen at full size
  // first.
  EXPECT_EQ(T().LocalScale(), glm::vec3(0.0f));
  driver.RunFor(0.45);
  EXPECT_EQ(shown, 0);
  driver.RunFor(0.1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(T().LocalScale(), glm::vec3(1.0f));
}

TEST_F(HouseButtonTest, HideWorksBeforeTheStartHook) {
  int hidden = 0;
  button->Object().SetActive(true);
  ASSERT_FALSE(button->HasStarted());
  button->HideButton([&] { ++hidden; });
  EXPECT_FALSE(button->IsActive());
  driver.RunFor(0.12);
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(button->Object().ActiveSelf());
}

TEST_F(HouseButtonTest, HideWithoutCallbackShrinksAndDeactivates) {
  Shown();
  button->HideButton(nullptr);
  EXPECT_FALSE(button->IsActive()) << "at the start of the hide";
  // Two states that part during a hide: IsActive is false at once, but the object stays on until
  // the shrink has been seen, and goes off at its end.
  EXPECT_TRUE(button->Object().ActiveSelf());
  driver.RunFor(0.12);
  EXPECT_EQ(T().LocalScale(), glm::vec3(0.0f));
  EXPECT_FALSE(button->Object().ActiveSelf());
}

TEST_F(HouseButtonTest, ShowDuringAHideCancelsTheHideCompletion) {
  Shown();
  int hidden = 0, shown = 0;
  button->HideButton([&] { ++hidden; });
  driver.RunFor(0.04);
  button->ShowButton([&] { ++shown; });
  driver.RunFor(0.6);
  // A leftover hide completion would switch off the button that has just been shown.
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(button->Object().ActiveSelf());
  EXPECT_TRUE(button->IsActive());
  EXPECT_EQ(T().LocalScale(), glm::vec3(1.0f));
}

TEST_F(HouseButtonTest, ATapPlaysTheHapticAndBouncesBeforeTheLotsAction) {
  Shown();
  // -1 cannot pass for a real count if the action does not run.
  int calls = 0, hapticsAtCall = -1;
  bool bouncingAtCall = false;
  // The order can only be seen from inside the action: by then the haptic must be counted and the
  // bounce running.
  button->SetAction([&] {
    ++calls;
    hapticsAtCall = driver.Haptics().light;
    bouncingAtCall = engine::IsTweening(T());
  });
  const int before = driver.Haptics().light;
  element->Click();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hapticsAtCall, before + 1);
  EXPECT_TRUE(bouncingAtCall);
  float peak = 0.0f;
  // Followed frame by frame for 0.3 s, since the scale passes its peak on the way and a single
  // look could miss it.
  for (int i = 0; i < 15; ++i) {
    driver.Step();
    peak = std::max(peak, T().LocalScale().x);
  }
  EXPECT_NEAR(peak, 1.1f, 0.01f);
}

TEST_F(HouseButtonTest, ATapDuringThePopInEndsItAtFullSizeAndRunsItsCompletion) {
  int shown = 0;
  button->ShowButton([&] { ++shown; });
  driver.RunFor(0.1);
  element->Click();
  // The completion ran inside the click; the 0.6 s that follow show it does not run a second time.
  EXPECT_EQ(shown, 1) << "the bounce took over the pop-in";
  driver.RunFor(0.6);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(T().LocalScale(), glm::vec3(1.0f));
}

TEST_F(HouseButtonTest, ATapWhileHidingIsIgnored) {
  Shown();
  int calls = 0;
  button->SetAction([&] { ++calls; });
  button->HideButton(nullptr);
  driver.Step();
  const int before = driver.Haptics().light;
  element->Click();
  // A bounce takes over a running scale tween, as the test above shows, so a tap let through here
  // would interrupt the shrink.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(driver.Haptics().light, before);
  driver.RunFor(0.12);
  EXPECT_FALSE(button->Object().ActiveSelf()) << "the hide was not undone";
}

TEST_F(HouseButtonTest, BouncesOnceOnEachChangeToEnabled) {
  Shown();
  int bounces = 0;
  // Only the second and the last value turn a disabled button enabled, hence two bounces.
  // Repeating true or false changes nothing and must stay still.
  for (const bool value : {false, true, true, true, false, false, true}) {
    button->ToggleButtonState(value);
    bounces += CountBounces(driver, T(), 12);
    EXPECT_EQ(element->Interactable(), value);
  }
  EXPECT_EQ(bounces, 2);
}

TEST_F(HouseButtonTest, ChangeIconSwapsBuyForUpgrade) {
  Shown();
  button->ChangeIcon();
  // The swap runs in sequence: at 0.08 s the buy icon is still shrinking, by 0.12 s it is gone,
  // and by 0.24 s the upgrade icon has reached its resting size of 0.95.
  driver.RunFor(0.08);
  EXPECT_LT(button->buyIcon->GetTransform().LocalScale().x, 1.0f);
  EXPECT_EQ(button->upgradeIcon->GetTransform().LocalScale(), glm::vec3(0.0f)) << "waits for the buy icon to go";
  driver.RunFor(0.04);
  EXPECT_EQ(button->buyIcon->GetTransform().LocalScale(), glm::vec3(0.0f));
  driver.RunFor(0.12);
  EXPECT_EQ(button->upgradeIcon->GetTransform().LocalScale(), glm::vec3(0.95f));
}

}  // namespace
