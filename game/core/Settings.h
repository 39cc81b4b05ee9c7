#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Scene;
}

#include "game/core/UnitKinds.h"

namespace game {

/// One chain unit's balance block: in the asset, each field's name followed by the unit's key
/// ("basePriceLawnmower", "unlockPriceLawnmower", ...).
struct UnitBalance {
  /// P: the price of the next level is P × m^(level + 1).
  double basePrice = 0.0;
  /// The price of the first purchase.
  double unlockPrice = 0.0;
  /// B and i: the income per payout at level L + 1 is B × (i × L + 1).
  float baseIncome = 0.0f;
  /// m.
  float modifier = 0.0f;
  float incomeModifier = 0.0f;
};

/// Every balance number of the game, loaded read-only from the balance asset "Data/Settings".
/// The code holds no balance numbers of its own: it reads these fields and derives each unit's
/// price, income and multiplier through the operations below, whose precision is fixed step by
/// step (single-precision factors, widened to double).
class Settings {
 public:
  double baseMoney = 0.0;
  std::int32_t baseStars = 0;
  float houseIncomeModifier = 0.0f;
  /// The chain units' blocks, in the order of `kChainUnits`.
  std::array<UnitBalance, kChainUnits.size()> units{};
  std::vector<float> housesBuyPrices;
  std::vector<float> housesUpgradePrices;
  std::vector<std::int32_t> centerObjectPrices;
  std::vector<std::int32_t> centerObjectPercents;
  std::vector<float> baseIncomeVan;
  /// The longest time away paid for, in hours (a longer absence pays this much).
  double awayCapHours = 0.0;
  /// The share of what the town earns left alone that the player collects on coming back (0..1).
  double awayShare = 0.0;
  /// The share of the stars the town's spawner would have thrown in the time paid for that the
  /// player collects with the money (0..1). The monument's stars otherwise come only while the
  /// town is on screen; all of them would fill a monument in one night.
  double awayStarShare = 0.0;
  /// The lasting bonus in percent on every income of town n (entry n - 1), which multiplies the
  /// monument's: the first town's is 0, and none is below the town's before it.
  std::vector<std::int32_t> townBonusPercent;
  /// The monument's star prices in town n (entry n - 1), in percent of `centerObjectPrices`: the
  /// first town's are 100, and none is above the town's before it. Stars come at the pace of
  /// play, not of income, so a later town is quicker only if its monument asks for fewer.
  std::vector<std::int32_t> townStarPricePercent;

  /// The monument's last level: its tables are read up to here.
  static constexpr std::int32_t kLastMonumentLevel = 8;

  /// The resource path of the balance asset.
  static constexpr std::string_view kResourcePath = "Data/Settings";

  /// The balance of `scene`'s game (kept in its `GameContext`). Loads the asset on first use; a
  /// missing or bad asset throws `engine::DataError` naming the file and the field (the game does
  /// not start without it).
  static const Settings& Of(engine::Scene& scene);
  /// Gives `scene`'s game its balance (tests, tools, a session that loaded it already). Null
  /// drops it, so the next use loads the asset again.
  static void Use(engine::Scene& scene, std::unique_ptr<Settings> settings);
  /// Reads and parses the balance asset; throws `engine::DataError` like `Of`.
  static std::unique_ptr<Settings> Load();
  /// Parses balance JSON; every field is required and type-checked.
  static Settings Parse(std::string_view text, const std::string& fileName);

  /// Chain unit `unit`'s block (an index of `kChainUnits`); past the chain, an empty block.
  const UnitBalance& Unit(std::size_t unit) const { return unit < units.size() ? units[unit] : kNoUnit; }
  /// i × L + 1 in single precision, widened.
  double GetUnitMod(std::size_t unit, std::int32_t level) const { return Mod(Unit(unit).incomeModifier, level); }
  /// B × (i × L + 1): the factor in single precision, the product in double.
  double GetUnitIncome(std::size_t unit, std::int32_t level) const {
    return Income(Unit(unit).baseIncome, Unit(unit).incomeModifier, level);
  }
  /// P × m^(L + 1): the power in single precision, the product in double; where the power passes
  /// what a float holds, in double; past every double, the largest.
  double GetUnitPrice(std::size_t unit, std::int32_t level) const {
    return Price(Unit(unit).basePrice, Unit(unit).modifier, level);
  }
  /// The van's income at `level`; a level past the table reads its last entry, an empty table 0.
  double GetVanIncome(std::int32_t level) const { return At(baseIncomeVan, level); }

  /// Table reads that never leave the table: past either end they read the nearest entry, and
  /// an empty table reads 0. The scene check at load makes the tables long enough.
  double HouseBuyPrice(std::int32_t index) const { return At(housesBuyPrices, index); }
  double HouseUpgradePrice(std::int32_t index) const { return At(housesUpgradePrices, index); }
  std::int32_t CenterObjectPrice(std::int32_t level) const { return At(centerObjectPrices, level); }
  std::int32_t CenterObjectPercent(std::int32_t level) const { return At(centerObjectPercents, level); }
  /// Town `town`'s bonus (from 1): its entry in `townBonusPercent`; past the table's end it goes
  /// on growing by the table's last step (the last entry less the one before) per town, so every
  /// town founded earns more than the one before it did whenever the table's end does.
  double TownBonusPercent(std::int32_t town) const;
  /// The stars monument level `level` costs in town `town` (from 1): `CenterObjectPrice` times
  /// the town's `townStarPricePercent` (past the table's end, its last entry), rounded, at least
  /// 1 where the first town's price is positive; exactly `CenterObjectPrice` in the first town.
  std::int32_t TownStarPrice(std::int32_t level, std::int32_t town) const;

 private:
  static constexpr UnitBalance kNoUnit{};
  static double Mod(float i, std::int32_t level);
  static double Income(float base, float i, std::int32_t level);
  static double Price(double base, float m, std::int32_t level);
  template <class T>
  static T At(const std::vector<T>& table, std::int32_t index) {
    if (table.empty()) return T{};
    if (index < 0) return table.front();
    if (static_cast<std::size_t>(index) >= table.size()) return table.back();
    return table[static_cast<std::size_t>(index)];
  }
};

}  // namespace game
