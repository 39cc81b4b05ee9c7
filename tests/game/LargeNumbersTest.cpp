#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "game/core/Data.h"
#include "game/core/GameContext.h"
#include "game/core/UIManager.h"
#include "game/ui/UpgradeButton.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"
#include "TownFixture.h"

namespace {

constexpr double kFloatTop = std::numeric_limits<float>::max();
constexpr const char* kMower = "Canvas/Bottom/Row/LawnmowerButton";

bool ReadsAsANumber(const std::string& text) {
  for (const char* word : {"inf", "Inf", "NaN", "e+", "e-"}) {
    if (text.find(word) != std::string::npos) return false;
  }
  return true;
}

// A price passes what a float holds some 330 levels up (the shipped modifiers): it goes on
// growing in double, and past every double it is the largest, never infinity or a cheap wrap.
TEST(LargeNumbers, PricesGoOnPastWhatAFloatHoldsAndStopAtTheLargestDouble) {
  game::Settings s;
  s.units[0].basePrice = 32.0;
  s.units[0].modifier = 1.31f;
  double before = 0.0;
  for (const std::int32_t level : {100, 300, 328, 329, 400, 2000, 2600, 1000000}) {
    const double price = s.GetUnitPrice(0, level);
    EXPECT_TRUE(std::isfinite(price)) << level;
    EXPECT_GE(price, before) << level;
    before = price;
  }
  EXPECT_GT(s.GetUnitPrice(0, 400), kFloatTop);
  EXPECT_EQ(s.GetUnitPrice(0, 1000000), std::numeric_limits<double>::max());
  // Below the float's top nothing changed: the single-precision power, as always.
  EXPECT_EQ(s.GetUnitPrice(0, 100), 32.0 * static_cast<double>(std::pow(1.31f, 101.0f)));
  EXPECT_EQ(game::UIManager::ConvertDouble(std::numeric_limits<double>::infinity()), "179.8dt");
}

// A late town, far past anything played (every unit hundreds of levels up or at the save's top,
// the largest town number): every price, income and the meter stay finite and read as amounts,
// a price past a float's top can still be paid, and a minute of play keeps the money in range.
TEST(LargeNumbers, ALateTownFarPastPlayStaysFiniteAndReadsAsAmounts) {
  const engine::MemoryStore::Records records = {
      {"GameData", R"({"money":1e60,"stars":5,"centralObjectLevel":8,"segmentsLevels":[2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2]})"},
      {"Lawnmower", R"({"position":0.25,"level":400})"},
      {"Postman", R"({"position":0.5,"level":1000000})"},
      {"Biker", R"({"position":0.75,"level":1000000})"},
      {"Taxi", R"({"position":0.1,"level":1000000})"},
      {"Van", R"({"position":0.0,"level":6})"},
      {"Town", game::TownData().SetNumber(game::TownData::kMaxTownNumber).GetData()},
  };
  testing_town::TownFixture town(records);
  town.Begin();
  town.driver.Step(30);
  EXPECT_TRUE(std::isfinite(game::GameContext::TownBonusPercent(town.scene)));
  const game::UnitController& units = *game::UnitController::Instance(town.scene);
  for (std::size_t i = 0; i < units.chain.size(); ++i) {
    const game::Unit& unit = *units.ChainUnit(i);
    EXPECT_TRUE(std::isfinite(unit.Price())) << i;
    EXPECT_TRUE(std::isfinite(unit.GetMPS())) << i;
    EXPECT_TRUE(std::isfinite(unit.GetIncomeWithPercent(unit.Income()))) << i;
  }
  EXPECT_TRUE(std::isfinite(units.GetGeneralMPS()));
  EXPECT_TRUE(std::isfinite(units.van->GetMPS()));
  for (const char* text : {"Canvas/Bottom/Row/LawnmowerButton/Upgrade/Price", "Canvas/Bottom/Row/TaxiButton/Upgrade/Price",
                           "Canvas/SpeedMeter/Text", "Canvas/Top/MoneyPanel/Money"}) {
    EXPECT_TRUE(ReadsAsANumber(town.Get<engine::Label>(text).Text())) << text << ": " << town.Get<engine::Label>(text).Text();
  }
  EXPECT_EQ(town.Get<engine::Label>("Canvas/Bottom/Row/TaxiButton/Upgrade/Price").Text(), "179.8dt $");

  auto& mower = town.Get<game::Unit>("Town/Units/Lawnmower");
  const double price = mower.Price();
  ASSERT_GT(price, kFloatTop);
  town.TapElement(std::string(kMower) + "/Upgrade");
  EXPECT_EQ(mower.Level(), 401) << "a price past a float's top is a price like any other";
  EXPECT_EQ(town.Game().Money(), 1e60 - price);
  town.driver.RunFor(60.0);
  EXPECT_TRUE(std::isfinite(town.Game().Money()));
  EXPECT_LE(town.Game().Money(), game::kMaxMoney);
  town.Game().AddMoney(std::nan(""));
  EXPECT_TRUE(std::isfinite(town.Game().Money())) << "an amount that is not a number changes nothing";
}

}  // namespace
