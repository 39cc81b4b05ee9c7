/*
 * Drives a complete town frame by frame through `TownFixture` and checks how units are bought,
 * loaded and saved along a chain that begins with the lawnmower and the postman, while the van
 * runs on a timer of its own. Each test builds a fresh fixture, empty or over saved records, calls
 * `Begin`, lets game time pass with the frame driver and then reads objects by scene path. The
 * steps between checks matter because buttons, zoom, panel and tips change over many frames. Three
 * of the tests share the records from `TwoUnitsSaved`.
 */
#include <gtest/gtest.h>

#include "engine/camera/VirtualCamera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"
#include "TownFixture.h"

namespace {

using testing_town::TownFixture;

// Callers wrap this prefix in a `std::string` first, because two C strings cannot be joined with
// +.
constexpr const char* kRow = "Canvas/Bottom/Row/";

game::UnitController& Controller(TownFixture& town) { return *game::UnitController::Instance(town.scene); }

bool Active(TownFixture& town, std::string_view path) { return town.Object(path).ActiveSelf(); }

TEST(UnitController, FreshGameEnablesOnlyTheLawnmowerButtonOnItsQuestionFace) {
  TownFixture town;
  town.Begin();
  for (const char* unit : {"Lawnmower", "Postman", "Biker", "Taxi", "Van"}) {
    EXPECT_FALSE(Active(town, std::string("Town/Units/") + unit)) << unit;
  }
  EXPECT_TRUE(Active(town, std::string(kRow) + "LawnmowerButton"));
  for (const char* b : {"PostmanButton", "BikerButton", "TaxiButton"}) EXPECT_FALSE(Active(town, std::string(kRow) + b));
  const auto& mower = town.Get<game::UpgradeButton>(std::string(kRow) + "LawnmowerButton");
  EXPECT_FALSE(mower.ShowsUpgradeFace());
  EXPECT_EQ(mower.Price(), town.Balance().units[0].unlockPrice);
  EXPECT_FALSE(town.Get<game::VanButton>("Canvas/VanButton").IsActive()) << "not turned on before lot 0";
  EXPECT_EQ(Controller(town).GetGeneralMPS(), 0.0f);
}

TEST(UnitController, BuyingTheLawnmowerZoomsTakesThePriceAfterThreeTenthsAndUnlocksThePostman) {
  TownFixture town;
  town.Begin();
  town.Grant(1000.0);
  town.driver.Step(30);  // the lawnmower button's pop-in and grow-in
  // Read after the pop-in and just before the tap, so money changes from start-up stay out of the
  // comparisons below.
  const double before = town.Game().Money();
  const auto& zoom = town.Get<engine::VirtualCamera>("Cameras/Zoom");
  town.driver.Tap(town.ScreenPosition(std::string(kRow) + "LawnmowerButton/Question"));
  town.driver.Step();  // the release: the click
  EXPECT_EQ(zoom.priority, game::UnitController::kZoomPriority) << "the zoom starts at the tap";
  EXPECT_EQ(town.Game().Money(), before) << "nothing is taken at the tap";
  town.driver.RunFor(0.3);
  EXPECT_TRUE(Active(town, "Town/Units/Lawnmower"));
  auto& lawnmower = town.Get<game::Unit>("Town/Units/Lawnmower");
  EXPECT_EQ(lawnmower.Level(), 1);
  EXPECT_EQ(town.Game().Money(), before - town.Balance().units[0].unlockPrice);
  // Now 0.3 + 0.25 = 0.55 s after the click. The purchase is already done at 0.3 s; the next
  // button follows separately, once the upgrade face is up.
  town.driver.RunFor(0.25);
  EXPECT_TRUE(Active(town, std::string(kRow) + "PostmanButton")) << "unlocked when the upgrade face is up";
  EXPECT_EQ(town.Get<game::UpgradeButton>(std::string(kRow) + "PostmanButton").Price(), town.Balance().units[1].unlockPrice);
  const auto& tips = town.Get<game::TipsManager>("Canvas/Tips");
  EXPECT_FALSE(tips.IsSpeedTipVisible()) << "the speed tip waits 6 s";
  // The panel comes back after the 5 s close-up and a 1.5 s delay.
  const auto& panel = town.Object("Canvas/Bottom").GetTransform();
  EXPECT_EQ(panel.LocalScale().x, 0.0f);
  town.driver.RunFor(5.0);
  EXPECT_EQ(zoom.priority, game::UnitController::kZoomBackPriority);
  // 0.55 + 5.0 + 1.75 = 7.3 s after the click. The panel's return starts at 5 + 1.5 = 6.5 s, and
  // the extra 0.25 s lets it grow to its resting scale of 0.9. The speed tip's 6 s wait is over by
  // then as well.
  town.driver.RunFor(1.5 + 0.25);
  EXPECT_NEAR(panel.LocalScale().x, 0.9f, 1e-5f);
  EXPECT_TRUE(tips.IsSpeedTipVisible());
  EXPECT_EQ(Controller(town).GetGeneralMPS(), lawnmower.GetMPS()) << "only the bought unit counts";
}

/// Records of a previous run: the lawnmower and the postman bought, lot 0 bought.
engine::MemoryStore::Records TwoUnitsSaved(const std::string& van = "") {
  engine::MemoryStore::Records r = {
      {"GameData", R"({"money":500.0,"stars":1,"centralObjectLevel":0,"segmentsLevels":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"},
      {"Lawnmower", R"({"position":0.25,"level":3})"},
      {"Postman", R"({"position":0.5,"level":2})"},
  };
  // Without an argument the "Van" key stays absent, which is a different case from a record
  // holding an empty string.
  if (!van.empty()) r["Van"] = van;
  return r;
}

TEST(UnitController, LoadedUnitsComeBackOnTheirUpgradeFacesAndTheNextOneAsksAQuestion) {
  TownFixture town(TwoUnitsSaved());
  town.Begin();
  auto& lawnmower = town.Get<game::Unit>("Town/Units/Lawnmower");
  auto& postman = town.Get<game::Unit>("Town/Units/Postman");
  EXPECT_EQ(lawnmower.Level(), 3);
  EXPECT_EQ(postman.Level(), 2);
  EXPECT_NEAR(lawnmower.SplinePosition(), 0.25, 0.01);
  EXPECT_FALSE(Active(town, "Town/Units/Biker"));
  EXPECT_TRUE(town.Get<game::UpgradeButton>(std::string(kRow) + "LawnmowerButton").ShowsUpgradeFace());
  EXPECT_TRUE(town.Get<game::UpgradeButton>(std::string(kRow) + "PostmanButton").ShowsUpgradeFace());
  town.driver.RunFor(0.6);
  const auto& biker = town.Get<game::UpgradeButton>(std::string(kRow) + "BikerButton");
  EXPECT_TRUE(biker.Object().ActiveSelf());
  EXPECT_FALSE(biker.ShowsUpgradeFace());
  EXPECT_FALSE(Active(town, std::string(kRow) + "TaxiButton"));
  EXPECT_FALSE(game::TipsManager::IsFirstLoad(town.scene));
  // With the 0.6 s above this makes 7.6 s, longer than the 6 s a fresh game waits for the tip, so
  // its absence here is no matter of timing.
  town.driver.RunFor(7.0);
  EXPECT_FALSE(town.Get<game::TipsManager>("Canvas/Tips").IsSpeedTipVisible()) << "no speed tip in a loaded game";
  EXPECT_EQ(Controller(town).GetGeneralMPS(), lawnmower.GetMPS() + postman.GetMPS());
}

// Loading follows the chain from its first unit: the missing lawnmower record ends it there, so
// the postman stays hidden even though it has a record.
TEST(UnitController, WithoutALawnmowerRecordTheChainStartsFresh) {
  TownFixture town(engine::MemoryStore::Records{{"GameData", R"({"money":5.0})"}, {"Postman", R"({"position":0.5,"level":2})"}});
  town.Begin();
  EXPECT_FALSE(Active(town, "Town/Units/Postman"));
  EXPECT_FALSE(town.Get<game::UpgradeButton>(std::string(kRow) + "LawnmowerButton").ShowsUpgradeFace());
}

TEST(UnitController, VanCooldownCountsFromTheButtonsPopIn) {
  TownFixture town(TwoUnitsSaved());
  town.Begin();  // lot 0 is loaded: the van button is turned on
  const auto& text = town.Get<engine::Label>("Canvas/VanButton/Time");
  auto& button = *town.Object("Canvas/VanButton").GetComponent<engine::Button>();
  town.driver.Step();
  // One frame into a cooldown of 150 s, slightly less than 150 s is left. Whole seconds are shown
  // rounded down: 149 s is 2 x 60 + 29.
  EXPECT_EQ(text.Text(), "02:29");
  EXPECT_FALSE(button.Interactable());
  // The reset runs again when the pop-in ends, 0.5 s in: "GO" comes 150.5 s after turning on.
  // Turned on in the start-up frame. The countdown is a float counted down frame by frame, so
  // "GO" lands within a few frames of 150.5 s.
  const double turnedOn = town.scene.Time() - 0.02;
  while (text.Text() != "GO" && town.scene.Time() < turnedOn + 152.0) town.driver.Step();
  // The time cap in the loop keeps it from spinning forever: if "GO" never comes, it stops near
  // 152 s and this check fails. The tolerance of 0.1 s equals five frames of 0.02 s.
  EXPECT_NEAR(town.scene.Time() - turnedOn, 150.5, 0.1);
  EXPECT_TRUE(button.Interactable());
  EXPECT_TRUE(Controller(town).IsVanAvailable());
}

TEST(UnitController, AVanWithEveryRunUsedStaysAwayAndItsButtonShrinks) {
  // Level counts finished runs, so a saved level of 7 means that no run is left.
  TownFixture town(TwoUnitsSaved(R"({"position":0.1,"level":7})"));
  town.Begin();
  auto& van = town.Get<game::Van>("Town/Units/Van");
  EXPECT_EQ(van.Level(), 7);
  EXPECT_FALSE(van.Object().ActiveSelf());
  town.driver.RunFor(1.0);
  EXPECT_FALSE(town.Get<game::VanButton>("Canvas/VanButton").IsActive());
  EXPECT_EQ(town.Object("Canvas/VanButton").GetTransform().LocalScale().x, 0.0f);
  // Sampled after the button has shrunk. The exact comparison a second later would fail if even
  // one frame were still counted down.
  const float time = Controller(town).VanTime();
  town.driver.RunFor(1.0);
  EXPECT_EQ(Controller(town).VanTime(), time) << "the timer stands still for good";
}

TEST(UnitController, SavesOnlyBoughtUnitsAndNeverRemovesARecord) {
  TownFixture town(engine::MemoryStore::Records{{"Biker", R"({"position":0.5,"level":4})"}});
  town.Begin();  // fresh chain: the old biker record is not loaded...
  // The money change and the frame after it give the game something to save before the committed
  // records are read. The biker record must come through unchanged although its unit was never
  // loaded.
  town.Game().AddMoney(1.0);
  town.driver.Step();
  EXPECT_EQ(town.store.Committed().count("Lawnmower"), 0u);
  EXPECT_EQ(town.store.Committed().at("Biker"), R"({"position":0.5,"level":4})") << "...and never overwritten";
}

}  // namespace

