/*
 * Plays the shipped town through its lawnmower and van buttons and checks what taps do to money,
 * levels, icons and saved records. Each case builds its own town, wakes it with Begin and lets the
 * buttons settle before tapping where they are drawn. State is read straight from the units and
 * the game, while the buttons catch up as frames are stepped, so some checks wait one more frame.
 */
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/UIManager.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"
#include "TownFixture.h"

namespace {

using testing_town::TownFixture;

constexpr const char* kMower = "Canvas/Bottom/Row/LawnmowerButton";

/// Counts the button's bounces: each rise of its scale past 1.05.
class BounceCounter {
 public:
  // Keeps a reference, so the transform must outlive the counter.
  explicit BounceCounter(const engine::Transform& t) : _t(t) {}
  // Call once after each frame. Only the step from below to above the threshold counts, so scales
  // of 1.0, 1.1, 1.15 and 1.0 make one bounce.
  void Sample() {
    const bool up = _t.LocalScale().x > 1.05f;
    if (up && !_wasUp) ++bounces;
    _wasUp = up;
  }
  int bounces = 0;

 private:
  const engine::Transform& _t;
  bool _wasUp = false;
};

TEST(UpgradeButton, EnabledFromExactlyEnoughMoneyWithOneBouncePerChange) {
  TownFixture town;
  town.Begin();
  town.driver.RunFor(1.0);  // pop-in and grow-in done
  auto& button = town.Get<game::UpgradeButton>(kMower);
  const auto& element = *town.Object(std::string(kMower) + "/Question").GetComponent<engine::Button>();
  const auto& face = *town.Object(std::string(kMower) + "/Upgrade").GetComponent<engine::Image>();
  const double price = button.Price();
  BounceCounter counter(button.GetTransform());
  // Money can only be added here, so the difference to the wanted sum is added, negative when the
  // sum must fall.
  auto setMoney = [&](double money) { town.Game().AddMoney(money - town.Game().Money()); };

  setMoney(price - 1.0);
  town.driver.Step();
  EXPECT_FALSE(element.Interactable());
  EXPECT_EQ(face.Sprite(), button.disabledIcon);
  setMoney(price);
  // Thirty frames are 0.6 s, long enough for a bounce to end and for a repeated one to be noticed.
  for (int i = 0; i < 30; ++i) {
    town.driver.Step();
    counter.Sample();
  }
  EXPECT_TRUE(element.Interactable());
  EXPECT_EQ(face.Sprite(), button.enabledIcon);
  EXPECT_EQ(counter.bounces, 1) << "one bounce for the change, none while it stays affordable";
  // One frame short of the price disables the button again, so the next rise in money is a fresh
  // change. That frame is not sampled.
  setMoney(price - 0.5);
  town.driver.Step();
  setMoney(price + 10);
  for (int i = 0; i < 30; ++i) {
    town.driver.Step();
    counter.Sample();
  }
  EXPECT_EQ(counter.bounces, 2);
}

TEST(UpgradeButton, UpgradeFaceShowsTheUnitsPriceAndMultiplierAndUpgradesPerTap) {
  TownFixture town;
  town.Begin();
  town.Grant(100000.0);
  town.driver.RunFor(1.0);
  town.TapElement(std::string(kMower) + "/Question");
  town.driver.RunFor(7.5);  // the zoom and the panel's return
  auto& unit = town.Get<game::Unit>("Town/Units/Lawnmower");
  auto& button = town.Get<game::UpgradeButton>(kMower);
  ASSERT_TRUE(button.ShowsUpgradeFace());
  EXPECT_FALSE(town.Object(std::string(kMower) + "/Question").ActiveSelf());
  // Widening a float to double is exact, so the two prices can be compared for equality.
  EXPECT_EQ(button.Price(), static_cast<double>(unit.Price()));
  EXPECT_EQ(town.Get<engine::Label>(std::string(kMower) + "/Upgrade/Price").Text(),
            game::UIManager::ConvertDouble(unit.Price()) + " $");
  EXPECT_EQ(town.Get<engine::Label>(std::string(kMower) + "/Upgrade/Multiplier").Text(),
            game::UIManager::ConvertDouble(unit.GetMod()) + "x");
  // Both are read before the tap, because the upgrade raises the unit's price.
  const double money = town.Game().Money();
  const float price = unit.Price();
  town.TapElement(std::string(kMower) + "/Upgrade");
  EXPECT_EQ(unit.Level(), 2);
  EXPECT_EQ(town.Game().Money(), money - static_cast<double>(price)) << "the upgrade face takes the price at the tap";
  town.driver.Step();
  EXPECT_GT(unit.Price(), price);
  EXPECT_EQ(button.Price(), static_cast<double>(unit.Price()));
}

// The question face shrinks for 0.5 s after a purchase; a second tap on it in that time (a quick
// double tap) buys nothing more.
TEST(UpgradeButton, ADoubleTapOnTheQuestionFaceBuysTheUnitOnce) {
  // Even the longest gap, ten frames or 0.2 s, puts the second tap inside the 0.5 s shrink.
  for (const int framesBetween : {0, 1, 2, 3, 10}) {
    SCOPED_TRACE(framesBetween);
    TownFixture town;
    town.Begin();
    town.Grant(100000.0);
    town.driver.RunFor(1.0);
    auto& unit = town.Get<game::Unit>("Town/Units/Lawnmower");
    const double money = town.Game().Money();
    // Read while the question face still shows; after the purchase the button quotes the upgrade
    // price instead.
    const double price = town.Get<game::UpgradeButton>(kMower).Price();
    const std::string question = std::string(kMower) + "/Question";
    town.TapElement(question);
    town.driver.Step(framesBetween);
    town.TapElement(question);
    town.driver.RunFor(1.0);  // the purchase, 0.3 s into the zoom; no lap earned yet
    EXPECT_EQ(unit.Level(), 1);
    EXPECT_EQ(town.Game().Money(), money - price) << "one price taken";
  }
}

TEST(VanButton, CountdownText) {
  TownFixture town;
  town.Begin();
  auto& button = town.Get<game::VanButton>("Canvas/VanButton");
  const auto& text = town.Get<engine::Label>("Canvas/VanButton/Time");
  struct Case {
    float time;
    const char* shown;
  };
  // Seconds are cut, not rounded: 149.5 shows 02:29, and 0.4 shows 00:00. "GO" appears only at
  // zero or below. No frame runs between setting and reading, so the button's own countdown cannot
  // replace the text.
  for (const Case c : {Case{150.0f, "02:30"}, Case{149.5f, "02:29"}, Case{59.9f, "00:59"}, Case{61.0f, "01:01"},
                       Case{0.4f, "00:00"}, Case{0.0f, "GO"}, Case{-3.0f, "GO"}}) {
    button.DisplayTime(c.time);
    EXPECT_EQ(text.Text(), c.shown) << c.time;
  }
}

TEST(VanButton, GoSendsTheVanAndHidesTheButtonUntilTheRunEnds) {
  // With lot 0 bought, the van's button is in play from the first frame. There is no van record,
  // so the van starts at level 0.
  TownFixture town(engine::MemoryStore::Records{
      {"GameData", R"({"money":500.0,"segmentsLevels":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"},
      {"Lawnmower", R"({"position":0.25,"level":1})"}});
  town.Begin();
  auto& button = town.Get<game::VanButton>("Canvas/VanButton");
  auto& van = town.Get<game::Van>("Town/Units/Van");
  EXPECT_TRUE(button.IsActive());
  // Outlasts the cooldown, which has to reach zero before the button can send the van.
  town.driver.RunFor(151.0);
  ASSERT_EQ(town.Get<engine::Label>("Canvas/VanButton/Time").Text(), "GO");
  EXPECT_EQ(town.Get<engine::Image>("Canvas/VanButton/Icon").Sprite(), button.icons[0]);
  // The count is cumulative, so the tap is judged by its increase.
  const int haptics = town.driver.Haptics().light;
  town.TapElement("Canvas/VanButton");
  EXPECT_TRUE(van.IsActive());
  EXPECT_TRUE(van.Object().ActiveSelf());
  EXPECT_FALSE(button.IsActive());
  EXPECT_GT(town.driver.Haptics().light, haptics);
  // The run lasts 15 s, which leaves about a second for the van to finish and the button to
  // return.
  town.driver.RunFor(16.0);
  EXPECT_FALSE(van.IsActive());
  EXPECT_EQ(van.Level(), 1);
  EXPECT_TRUE(button.IsActive()) << "back with a new cooldown";
  // The closing brace makes the match exact: level 10 would not pass as level 1.
  EXPECT_NE(town.store.Committed().at("Van").find("\"level\":1}"), std::string::npos) << "saved at the end of the run";
  town.driver.Step();
  // The icon follows the van's level, now 1, where icons[0] stood for level 0 before the run.
  EXPECT_EQ(town.Get<engine::Image>("Canvas/VanButton/Icon").Sprite(), button.icons[1]);
}

}  // namespace
