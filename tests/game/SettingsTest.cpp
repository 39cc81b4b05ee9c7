/*
 * Checks the game's balance: the arithmetic that turns a unit's level into a price, factor and
 * income, the lookups in per-level and per-town tables, and the loading of the JSON asset. The
 * arithmetic tests fill a Settings by hand, so their expected numbers depend on no asset. The
 * tests for bad fields parse the shipped JSON, spoil a value in that copy and expect a DataError
 * that names both file and field. The resource root is shared between tests, so the one that
 * points it elsewhere puts it back.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"

#include "engine/core/DataError.h"
#include "engine/resources/Resources.h"
#include "game/core/Data.h"
#include "game/core/Settings.h"
#include "game/core/Data.h"
#include "game/monument/CentralObject.h"

namespace {

using game::Settings;

// Only unit 0 is filled, so callers must read unit 0; the other units keep their defaults.
Settings WithLawnmower(double basePrice, float modifier, float baseIncome, float incomeModifier) {
  Settings s;
  s.units[0].basePrice = basePrice;
  s.units[0].modifier = modifier;
  s.units[0].baseIncome = baseIncome;
  s.units[0].incomeModifier = incomeModifier;
  return s;
}

// The factor is 1 + level * incomeModifier, which is exactly 1 at level 0. The price is basePrice
// * modifier^(level + 1), so even level 0 pays the modifier once: 100 * 1.15 = 115, not 100.
TEST(Settings, LevelZero) {
  const Settings s = WithLawnmower(100.0, 1.15f, 3.7f, 0.1f);
  EXPECT_EQ(s.GetUnitMod(0, 0), 1.0);
  // EXPECT_EQ allows no tolerance, so the expected value is 3.7f widened; the double literal 3.7
  // is a different number.
  EXPECT_EQ(s.GetUnitIncome(0, 0), static_cast<double>(3.7f));
  EXPECT_EQ(s.GetUnitPrice(0, 0), 100.0 * static_cast<double>(1.15f));
}

TEST(Settings, FactorIsSinglePrecision) {
  const Settings s = WithLawnmower(100.0, 1.15f, 2.0f, 0.1f);
  const double mod = s.GetUnitMod(0, 3);
  EXPECT_EQ(mod, static_cast<double>(1.3f));
  // 1.3f widened is about 1.29999995. Working out 1 + 3 * 0.1f in double would land just above 1.3
  // and fail here.
  EXPECT_LT(mod, 1.3);
  // The factor stays single precision; only the product with the base is formed in double.
  EXPECT_EQ(s.GetUnitIncome(0, 3), 2.0 * static_cast<double>(1.3f));
}

TEST(Settings, PowerIsSinglePrecision) {
  const Settings s = WithLawnmower(100.0, 1.15f, 1.0f, 0.0f);
  const double price = s.GetUnitPrice(0, 1);
  // Level 1 squares the modifier. The square is rounded to float before it meets the double base,
  // so it differs from multiplying by two widened modifiers, which the last check rules out.
  EXPECT_EQ(price, 100.0 * static_cast<double>(1.15f * 1.15f));
  EXPECT_LT(price, 100.0 * 1.15 * 1.15);
  EXPECT_NE(price, 100.0 * static_cast<double>(1.15f) * static_cast<double>(1.15f));
}

TEST(Settings, PriceAtTheTopLevelNeverWrapsToACheapOne) {
  // level + 1 in int32 wrapped to the lowest level, whose power of the modifier is 0.
  const Settings s = WithLawnmower(100.0, 1.15f, 1.0f, 0.0f);
  // 2147483647 is the largest int32, where the + 1 of the exponent has no room left. The
  // comparison is not strict because 1.15^1001 is about 6e60, already past float's maximum of
  // about 3.4e38, so prices up here may be equal.
  for (std::int32_t level : {1000000, 2147483646, 2147483647}) {
    EXPECT_GE(s.GetUnitPrice(0, level), s.GetUnitPrice(0, 1000)) << level;
  }
}

TEST(Settings, NoClampOnNegativeFactors) {
  const Settings s = WithLawnmower(10.0, 1.1f, 4.0f, -0.5f);
  // At -0.5 per level the factor is 1 - 1 = 0 at level 2 and 1 - 2 = -1 at level 4, where the
  // income becomes 4 * -1 = -4.
  EXPECT_EQ(s.GetUnitMod(0, 2), 0.0);
  EXPECT_EQ(s.GetUnitIncome(0, 2), 0.0);
  EXPECT_LT(s.GetUnitIncome(0, 4), 0.0);
}

// Base prices, modifiers and base incomes are distinct primes, so reading another kind's field
// changes the product. For unit 1 at level 1 the price is 2 * 3^2 = 18 and the income 17 * (1 + 1)
// = 34.
TEST(Settings, EveryKindUsesItsOwnFields) {
  Settings s;
  s.units[1].basePrice = 2;
  s.units[1].modifier = 3;
  s.units[2].basePrice = 5;
  s.units[2].modifier = 7;
  s.units[3].basePrice = 11;
  s.units[3].modifier = 13;
  s.units[1].baseIncome = 17;
  s.units[1].incomeModifier = 1;
  s.units[2].baseIncome = 19;
  s.units[2].incomeModifier = 2;
  s.units[3].baseIncome = 23;
  s.units[3].incomeModifier = 3;
  EXPECT_EQ(s.GetUnitPrice(1, 1), 2.0 * 9.0);
  EXPECT_EQ(s.GetUnitPrice(2, 1), 5.0 * 49.0);
  // Read at level 0, where the exponent is 1, so the 13 is not squared.
  EXPECT_EQ(s.GetUnitPrice(3, 0), 11.0 * 13.0);
  EXPECT_EQ(s.GetUnitIncome(1, 1), 17.0 * 2.0);
  EXPECT_EQ(s.GetUnitIncome(2, 1), 19.0 * 3.0);
  EXPECT_EQ(s.GetUnitIncome(3, 1), 23.0 * 4.0);
  EXPECT_EQ(s.GetUnitMod(1, 2), 3.0);
  EXPECT_EQ(s.GetUnitMod(2, 2), 5.0);
  EXPECT_EQ(s.GetUnitMod(3, 2), 7.0);
}

// An index outside a filled table is pulled to the nearest end: 7 reads entry 1 and -1 reads entry
// 0. The tables this test leaves unfilled answer 0.
TEST(Settings, TableReadsNeverLeaveTheTable) {
  Settings s;
  s.baseIncomeVan = {1.5f, 2.5f};
  EXPECT_EQ(s.GetVanIncome(0), 1.5);
  EXPECT_EQ(s.GetVanIncome(1), 2.5);
  EXPECT_EQ(s.GetVanIncome(7), 2.5);
  EXPECT_EQ(s.GetVanIncome(-1), 1.5);
  EXPECT_EQ(s.HouseBuyPrice(3), 0.0);
  EXPECT_EQ(s.CenterObjectPercent(9), 0);
}

// Town n reads entry n - 1; past the end the bonus goes on by the table's last step.
TEST(Settings, TownBonusReadsItsTableAndGrowsByTheLastStepPastIt) {
  Settings s;
  struct Case {
    std::vector<std::int32_t> table;
    std::int32_t town;
    double percent;
  };
  // For {0, 40, 90} and town 6, the last entry belongs to town 3 and the last step is 90 - 40 =
  // 50, so three towns further on the bonus is 90 + 3 * 50 = 240. A table of one entry has no step
  // to grow by, and an empty one gives no bonus.
  const std::vector<Case> cases = {
      {{0, 40, 80}, 1, 0.0},   {{0, 40, 80}, 2, 40.0},  {{0, 40, 80}, 3, 80.0},
      {{0, 40, 80}, 4, 120.0}, {{0, 40, 90}, 6, 240.0}, {{0, 40, 80}, 0, 0.0},
      {{0}, 7, 0.0},           {{}, 3, 0.0},
      // The largest town a save holds stays a finite, exact figure.
      {{0, 40, 80}, game::TownData::kMaxTownNumber, 40.0 * (game::TownData::kMaxTownNumber - 1)},
  };
  for (const Case& c : cases) {
    s.townBonusPercent = c.table;
    EXPECT_EQ(s.TownBonusPercent(c.town), c.percent) << "town " << c.town << " of a table of " << c.table.size();
  }
}

// Town n asks its percent of the table's stars (past the end, the last percent), never below one
// star; the first town asks the table's own.
TEST(Settings, TownStarPriceTakesTheTownsPercentOfTheMonumentsPrice) {
  Settings s;
  s.centerObjectPrices = {5, 12, 150, 0};
  // Level 1 in town 2 costs 12 * 80 / 100 = 9.6, rounded to 10. Town 9 is past the end and takes
  // 64 percent like town 3, so level 2 costs 96. A table price of 0 stays 0: the one-star minimum
  // does not lift it.
  s.townStarPricePercent = {100, 80, 64};
  struct Case {
    std::int32_t level, town, stars;
  } cases[] = {
      {0, 1, 5},  {1, 1, 12}, {2, 1, 150}, {0, 0, 5},  // the first town, and no town read yet
      {0, 2, 4},  {1, 2, 10}, {2, 2, 120},             // 80 %, rounded
      {2, 3, 96}, {2, 9, 96},                          // the table's last entry from its end on
      {3, 2, 0},                                       // the full monument's price stays none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.TownStarPrice(c.level, c.town), c.stars) << "level " << c.level << " in town " << c.town;
  }
  // 1 percent of 5 stars is 0.05, which rounds to 0 and is then raised to one star.
  s.townStarPricePercent = {100, 1};
  EXPECT_EQ(s.TownStarPrice(0, 2), 1) << "a level is never free";
}

// Returns the file's raw text, whitespace included, so that tests can edit it before Parse sees
// it. A file that cannot be opened yields an empty string, which json::parse in the callers
// rejects by throwing.
std::string ShippedAssetText() {
  std::ifstream in(std::filesystem::path(TOWN_ASSET_DIR) / "Data/Settings.json");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Settings, ShippedAssetLoadsThroughResourcesOncePerScene) {
  // The root has to be set before the first call of Of, which loads the asset from beneath it.
  engine::Resources::SetRoot(TOWN_ASSET_DIR);
  engine::Scene scene;
  const Settings& s = Settings::Of(scene);
  EXPECT_GT(s.baseMoney, 0.0);
  EXPECT_FALSE(s.housesBuyPrices.empty());
  // Addresses are compared, not values, because a second load would give an equal balance in
  // another object.
  EXPECT_EQ(&s, &Settings::Of(scene)) << "loaded once";
  engine::Scene other;
  // The copy differs by one in baseMoney, which tells the balance set by hand from the loaded one.
  // Use takes over its ownership.
  auto tuned = std::make_unique<Settings>(s);
  tuned->baseMoney = s.baseMoney + 1.0;
  Settings::Use(other, std::move(tuned));
  EXPECT_EQ(Settings::Of(other).baseMoney, s.baseMoney + 1.0) << "each scene has a balance of its own";
  EXPECT_EQ(Settings::Of(scene).baseMoney, s.baseMoney);
  // Null takes the tuned balance away from the scene, so the next Of goes back to the asset.
  Settings::Use(other, nullptr);
  EXPECT_EQ(Settings::Of(other).baseMoney, s.baseMoney) << "dropped, then loaded again";
}

TEST(Settings, BadAssetNamesFileAndField) {
  using nlohmann::json;
  struct Case {
    std::function<void(json&)> edit;
    std::string message;  // expected part of the error
  };
  // Besides missing and mistyped fields, the cases probe limits: 0 hours is already too few and
  // 9000 is over 8760. The town tables are ordered too: bonuses may not fall, so 50 followed by 40
  // is refused at index 2, and star percents may not rise, so 60 followed by 70 is refused.
  const std::vector<Case> cases = {
      {[](json& j) { j.erase("baseMoney"); }, "field \"baseMoney\": missing"},
      {[](json& j) { j["baseStars"] = "none"; }, "field \"baseStars\": expected an integer, found string"},
      {[](json& j) { j["baseStars"] = 1.5; }, "field \"baseStars\": expected an integer"},
      {[](json& j) { j["houseIncomeModifier"] = json::array({2}); }, "field \"houseIncomeModifier\": expected a number"},
      {[](json& j) { j["baseIncomeVan"][0] = nullptr; }, "field \"baseIncomeVan[0]\": expected a number"},
      {[](json& j) { j["centerObjectPrices"][0] = 3.5; }, "field \"centerObjectPrices[0]\": expected an integer"},
      {[](json& j) { j["housesBuyPrices"] = json::object({{"a", 1}}); }, "field \"housesBuyPrices\": expected an array"},
      {[](json& j) { j.erase("awayCapHours"); }, "field \"awayCapHours\": missing"},
      {[](json& j) { j["awayCapHours"] = 0; }, "field \"awayCapHours\": expected hours in (0, 8760]"},
      {[](json& j) { j["awayCapHours"] = 9000; }, "field \"awayCapHours\": expected hours in (0, 8760]"},
      {[](json& j) { j["awayShare"] = -0.1; }, "field \"awayShare\": expected a share in [0, 1]"},
      {[](json& j) { j["awayShare"] = 1.5; }, "field \"awayShare\": expected a share in [0, 1]"},
      {[](json& j) { j.erase("awayStarShare"); }, "field \"awayStarShare\": missing"},
      {[](json& j) { j["awayStarShare"] = -0.1; }, "field \"awayStarShare\": expected a share in [0, 1]"},
      {[](json& j) { j["awayStarShare"] = 1.5; }, "field \"awayStarShare\": expected a share in [0, 1]"},
      {[](json& j) { j.erase("townBonusPercent"); }, "field \"townBonusPercent\": missing"},
      {[](json& j) { j["townBonusPercent"] = json::array(); }, "field \"townBonusPercent\": expected one entry per town"},
      {[](json& j) { j["townBonusPercent"][0] = 5; }, "field \"townBonusPercent[0]\": the first town has no bonus"},
      {[](json& j) { j["townBonusPercent"] = json::array({0, 50, 40}); },
       "field \"townBonusPercent[2]\": expected no less than the town's before it (50), found 40"},
      {[](json& j) { j["townBonusPercent"][1] = 2.5; }, "field \"townBonusPercent[1]\": expected an integer"},
      {[](json& j) { j.erase("townStarPricePercent"); }, "field \"townStarPricePercent\": missing"},
      {[](json& j) { j["townStarPricePercent"] = json::array(); }, "field \"townStarPricePercent\": expected one entry per town"},
      {[](json& j) { j["townStarPricePercent"][0] = 90; }, "field \"townStarPricePercent[0]\": the first town asks the table's prices"},
      {[](json& j) { j["townStarPricePercent"] = json::array({100, 0}); },
       "field \"townStarPricePercent[1]\": expected a percent in [1, 100], found 0"},
      {[](json& j) { j["townStarPricePercent"] = json::array({100, 60, 70}); },
       "field \"townStarPricePercent[2]\": expected no more than the town's before it (60), found 70"},
  };
  for (const Case& c : cases) {
    // The text is parsed afresh for each case, so one case's damage cannot reach the next and hide
    // its error.
    json doc = json::parse(ShippedAssetText());
    c.edit(doc);
    try {
      Settings::Parse(doc.dump(), "assets/Data/Settings.json");
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const engine::DataError& e) {
      EXPECT_NE(std::string(e.what()).find("assets/Data/Settings.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The array is never closed. Such a syntax error must also surface as a DataError, not as the
  // JSON library's own exception.
  EXPECT_THROW(Settings::Parse("[1, 2", "assets/Data/Settings.json"), engine::DataError);
  // A number too large for a double is bad data, not a crash (found by the balance fuzzer).
  EXPECT_THROW(Settings::Parse(R"({"baseMoney": 4444444442E22219})", "assets/Data/Settings.json"), engine::DataError);
}

// A price or modifier at or below zero is a bad field, named like the others, whatever the
// asset's values are today.
TEST(Settings, ZeroOrNegativePricesAndModifiersAreBadFields) {
  using nlohmann::json;
  const char* const scalars[] = {"houseIncomeModifier",     "basePriceLawnmower",     "basePriceTaxi",
                                 "unlockPricePostman",      "modifierLawnmower",      "modifierTaxi",
                                 "incomeModifierBiker",     "incomeModifierTaxi"};
  const char* const tables[] = {"housesBuyPrices", "housesUpgradePrices", "centerObjectPrices"};
  struct Edit {
    std::string field;
    std::function<void(json&)> apply;
  };
  std::vector<Edit> edits;
  for (const char* name : scalars) {
    // Zero is tried as well as a negative number because the bound itself is refused.
    for (const double bad : {0.0, -2.0}) {
      // The edit runs after this loop has ended, so it holds copies of name and bad; the copied
      // pointer refers to a string literal, which stays valid.
      edits.push_back({name, [name, bad](json& j) { j[name] = bad; }});
    }
  }
  for (const char* name : tables) {
    // The last entry that is ever paid.
    const std::size_t last = std::string(name) == "centerObjectPrices"
                                 ? static_cast<std::size_t>(game::CentralObject::kLastLevel - 1)
                                 : json::parse(ShippedAssetText())[name].size() - 1;
    for (const std::size_t at : {std::size_t{0}, last}) {
      // -1 is a whole number, so centerObjectPrices, which takes only integers, fails on the sign
      // and not on the type.
      edits.push_back({std::string(name) + "[" + std::to_string(at) + "]", [name, at](json& j) { j[name][at] = -1; }});
    }
  }
  for (const Edit& edit : edits) {
    json doc = json::parse(ShippedAssetText());
    edit.apply(doc);
    try {
      Settings::Parse(doc.dump(), "assets/Data/Settings.json");
      ADD_FAILURE() << "no error for " << edit.field;
    } catch (const engine::DataError& e) {
      // A single search spans file, field and reason, so the three must follow each other in
      // exactly this form.
      EXPECT_NE(std::string(e.what()).find("assets/Data/Settings.json: field \"" + edit.field + "\": expected a positive number"),
                std::string::npos)
          << e.what();
    }
  }
  // The monument's price after its last level is never paid: any value is fine there.
  json doc = json::parse(ShippedAssetText());
  // The last price paid is at kLastLevel - 1, so a 0 that is refused there must pass one index
  // later.
  doc["centerObjectPrices"][game::CentralObject::kLastLevel] = 0;
  EXPECT_NO_THROW(Settings::Parse(doc.dump(), "assets/Data/Settings.json"));
}

TEST(Settings, MissingAssetIsAnError) {
  engine::Resources::SetRoot("/nonexistent-asset-root");
  // The scene is new because one that already held a balance would return it without looking at
  // the root.
  engine::Scene scene;
  try {
    Settings::Of(scene);
    ADD_FAILURE() << "a missing asset must not load";
  } catch (const engine::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Data/Settings.json"), std::string::npos) << e.what();
  }
  // Tests that run later in the same process load from this root again.
  engine::Resources::SetRoot(TOWN_ASSET_DIR);
}

}  // namespace
