#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Scene;
}

namespace game {

/// Every balance number of the game, loaded read-only from the balance asset "Data/Settings".
/// The code holds no balance numbers of its own: it reads these fields and derives each unit's
/// price, income and multiplier through the operations below, whose precision is fixed step by
/// step (single-precision factors, widened to double).
class Settings {
 public:
  double baseMoney = 0.0;
  std::int32_t baseStars = 0;
  float houseIncomeModifier = 0.0f;
  double basePriceLawnmower = 0.0;
  double basePricePostman = 0.0;
  double basePriceBiker = 0.0;
  double basePriceTaxi = 0.0;
  double unlockPriceLawnmower = 0.0;
  double unlockPricePostman = 0.0;
  double unlockPriceBiker = 0.0;
  double unlockPriceTaxi = 0.0;
  float baseIncomeLawnmower = 0.0f;
  float baseIncomePostman = 0.0f;
  float baseIncomeBiker = 0.0f;
  float baseIncomeTaxi = 0.0f;
  float modifierLawnmower = 0.0f;
  float modifierPostman = 0.0f;
  float modifierBiker = 0.0f;
  float modifierTaxi = 0.0f;
  float incomeModifierLawnmower = 0.0f;
  float incomeModifierPostman = 0.0f;
  float incomeModifierBiker = 0.0f;
  float incomeModifierTaxi = 0.0f;
  std::vector<float> housesBuyPrices;
  std::vector<float> housesUpgradePrices;
  std::vector<std::int32_t> centerObjectPrices;
  std::vector<std::int32_t> centerObjectPercents;
  std::vector<float> baseIncomeVan;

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

  /// i × L + 1 in single precision, widened.
  double GetLawnmowerMod(std::int32_t level) const { return Mod(incomeModifierLawnmower, level); }
  double GetPostmanMod(std::int32_t level) const { return Mod(incomeModifierPostman, level); }
  double GetBikerMod(std::int32_t level) const { return Mod(incomeModifierBiker, level); }
  double GetTaxiMod(std::int32_t level) const { return Mod(incomeModifierTaxi, level); }
  /// B × (i × L + 1): the factor in single precision, the product in double.
  double GetLawnmowerIncome(std::int32_t level) const { return Income(baseIncomeLawnmower, incomeModifierLawnmower, level); }
  double GetPostmanIncome(std::int32_t level) const { return Income(baseIncomePostman, incomeModifierPostman, level); }
  double GetBikerIncome(std::int32_t level) const { return Income(baseIncomeBiker, incomeModifierBiker, level); }
  double GetTaxiIncome(std::int32_t level) const { return Income(baseIncomeTaxi, incomeModifierTaxi, level); }
  /// P × m^(L + 1): the power in single precision, the product in double.
  double GetLawnmowerPrice(std::int32_t level) const { return Price(basePriceLawnmower, modifierLawnmower, level); }
  double GetPostmanPrice(std::int32_t level) const { return Price(basePricePostman, modifierPostman, level); }
  double GetBikerPrice(std::int32_t level) const { return Price(basePriceBiker, modifierBiker, level); }
  double GetTaxiPrice(std::int32_t level) const { return Price(basePriceTaxi, modifierTaxi, level); }
  /// The van's income at `level`; a level past the table reads its last entry, an empty table 0.
  double GetVanIncome(std::int32_t level) const { return At(baseIncomeVan, level); }

  /// Table reads that never leave the table: past either end they read the nearest entry, and
  /// an empty table reads 0. The scene check at load makes the tables long enough.
  double HouseBuyPrice(std::int32_t index) const { return At(housesBuyPrices, index); }
  double HouseUpgradePrice(std::int32_t index) const { return At(housesUpgradePrices, index); }
  std::int32_t CenterObjectPrice(std::int32_t level) const { return At(centerObjectPrices, level); }
  std::int32_t CenterObjectPercent(std::int32_t level) const { return At(centerObjectPercents, level); }

 private:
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
