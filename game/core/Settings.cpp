/*
 * Turns the JSON balance asset into a checked table of numbers and works out prices, incomes and
 * town bonuses from it. Loading fetches the text, reads every field and then tests ranges and
 * order, and a failure on the way throws a DataError naming the file, so a half-read table is
 * never handed out. Each scene's context holds one table, loaded at the first request unless one
 * was put there before. The town lookups read that table, while the level formulas at the end
 * depend on their arguments alone.
 */
#include "game/core/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/DataError.h"
#include "engine/json/NumberFormat.h"
#include "engine/resources/Resources.h"
#include "game/core/GameContext.h"

namespace game {

namespace {

using nlohmann::json;

/// Reads the fields of the balance asset, each required, with messages that name the file.
class AssetReader {
 public:
  // Keeps a reference to `doc`, not a copy, so the document must outlive the reader; in `Parse`
  // both are locals and `doc` is declared first.
  AssetReader(const json& doc, std::string file) : _doc(doc), _file(std::move(file)) {}

  // Never returns, and callers lean on that: `Get` dereferences its iterator and `Parse` indexes
  // entry 0 of a table right after a test that ends here.
  [[noreturn]] void Fail(const std::string& field, const std::string& message) const {
    throw engine::DataError(_file + ": field \"" + field + "\": " + message);
  }

  const json& Get(const std::string& field) const {
    auto it = _doc.find(field);
    if (it == _doc.end()) Fail(field, "missing");
    return *it;
  }

  // `field` serves the messages only, so an array entry can pass a label such as "name[2]".
  // Integers are accepted too: 5 reads as 5.0.
  double Number(const std::string& field, const json& v) const {
    if (!v.is_number()) Fail(field, std::string("expected a number, found ") + v.type_name());
    const double d = v.get<double>();
    if (!std::isfinite(d)) Fail(field, "expected a finite number");
    return d;
  }

  float Float(const std::string& field, const json& v) const {
    const double d = Number(field, v);
    // Tested before the cast, because converting a double outside float's range is undefined
    // behaviour.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) Fail(field, "number too large");
    return static_cast<float>(d);
  }

  std::int32_t Int(const std::string& field, const json& v) const {
    // Goes by how the number is written: 3 passes, 3.0 is a floating-point value in JSON and is
    // refused.
    if (!v.is_number_integer()) Fail(field, std::string("expected an integer, found ") + v.type_name());
    // Read in 64 bits first, so that 3000000000 is reported as out of range instead of being cut
    // to a wrong 32-bit value.
    const std::int64_t i = v.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) {
      Fail(field, "integer out of range");
    }
    return static_cast<std::int32_t>(i);
  }

  void Read(const std::string& field, double& out) const { out = Number(field, Get(field)); }
  void Read(const std::string& field, float& out) const { out = Float(field, Get(field)); }
  void Read(const std::string& field, std::int32_t& out) const { out = Int(field, Get(field)); }
  // Chosen for vector members. An entry type other than float is read as a 32-bit integer, so a
  // table of doubles would need its own branch. An empty array passes here; a table that must have
  // entries is tested in `Parse`.
  template <class T>
  void Read(const std::string& field, std::vector<T>& out) const {
    const json& v = Get(field);
    if (!v.is_array()) Fail(field, std::string("expected an array, found ") + v.type_name());
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string at = field + "[" + std::to_string(i) + "]";
      if constexpr (std::is_same_v<T, float>) {
        out.push_back(Float(at, v[i]));
      } else {
        out.push_back(Int(at, v[i]));
      }
    }
  }

 private:
  const json& _doc;
  std::string _file;
};

}  // namespace

// Stops at the first fault. All fields are read before any range is tested, so a missing field is
// reported ahead of a bad value elsewhere. Keys that no read asks for are ignored.
Settings Settings::Parse(std::string_view text, const std::string& fileName) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    throw engine::DataError(fileName + ": not valid JSON: " + e.what());
  }
  // Without this an array or a bare number would be reported as a missing first field.
  if (!doc.is_object()) throw engine::DataError(fileName + ": expected a JSON object of balance fields");
  const AssetReader r(doc, fileName);
  Settings s;
// The member's name is also the JSON key, so renaming a member renames the field the asset must
// have. The member's type picks the `Read` overload.
#define TOWN_FIELD(name) r.Read(#name, s.name)
  TOWN_FIELD(baseMoney);
  TOWN_FIELD(baseStars);
  TOWN_FIELD(houseIncomeModifier);
  // Each block field for every chain unit in turn: "basePriceLawnmower", "basePricePostman", ...
  auto units = [&](const char* field, auto UnitBalance::*member) {
    // `s.units` runs parallel to `kChainUnits`: entry i of one belongs to entry i of the other.
    for (std::size_t i = 0; i < kChainUnits.size(); ++i) r.Read(field + std::string(kChainUnits[i].key), s.units[i].*member);
  };
  units("basePrice", &UnitBalance::basePrice);
  units("unlockPrice", &UnitBalance::unlockPrice);
  units("baseIncome", &UnitBalance::baseIncome);
  units("modifier", &UnitBalance::modifier);
  units("incomeModifier", &UnitBalance::incomeModifier);
  TOWN_FIELD(housesBuyPrices);
  TOWN_FIELD(housesUpgradePrices);
  TOWN_FIELD(centerObjectPrices);
  TOWN_FIELD(centerObjectPercents);
  TOWN_FIELD(baseIncomeVan);
  TOWN_FIELD(awayCapHours);
  TOWN_FIELD(awayShare);
  TOWN_FIELD(awayStarShare);
  TOWN_FIELD(townBonusPercent);
  TOWN_FIELD(townStarPricePercent);
#undef TOWN_FIELD
  // Prices and modifiers below or at zero would make purchases free or pay the player, and
  // incomes shrink or flip sign as levels rise.
  auto positive = [&r](const std::string& field, double value) {
    // Written as a negated "greater than" so that a NaN would fail as well as zero and negatives.
    if (!(value > 0.0)) {
      r.Fail(field, "expected a positive number, found " + engine::FormatGeneral(value));
    }
  };
#define TOWN_POSITIVE(name) positive(#name, static_cast<double>(s.name))
  TOWN_POSITIVE(houseIncomeModifier);
#undef TOWN_POSITIVE
  auto positiveUnits = [&](const char* field, auto UnitBalance::*member) {
    for (std::size_t i = 0; i < kChainUnits.size(); ++i) {
      positive(field + std::string(kChainUnits[i].key), static_cast<double>(s.units[i].*member));
    }
  };
  positiveUnits("basePrice", &UnitBalance::basePrice);
  positiveUnits("unlockPrice", &UnitBalance::unlockPrice);
  positiveUnits("modifier", &UnitBalance::modifier);
  positiveUnits("incomeModifier", &UnitBalance::incomeModifier);
  auto positiveEntries = [&](const std::string& field, const auto& table, std::size_t count) {
    // The smaller of the two bounds keeps a table shorter than `count` from being read past its
    // end; a short table is accepted.
    for (std::size_t i = 0; i < std::min(count, table.size()); ++i) {
      positive(field + "[" + std::to_string(i) + "]", static_cast<double>(table[i]));
    }
  };
  positiveEntries("housesBuyPrices", s.housesBuyPrices, s.housesBuyPrices.size());
  positiveEntries("housesUpgradePrices", s.housesUpgradePrices, s.housesUpgradePrices.size());
  // Entry `kLastMonumentLevel` and after: the price shown on a full monument, never paid.
  positiveEntries("centerObjectPrices", s.centerObjectPrices, static_cast<std::size_t>(kLastMonumentLevel));
  // Up to a year away: past it the time away is no longer a session's gap.
  if (!(s.awayCapHours > 0.0 && s.awayCapHours <= 8760.0)) {
    r.Fail("awayCapHours", "expected hours in (0, 8760], found " + engine::FormatGeneral(s.awayCapHours));
  }
  if (!(s.awayShare >= 0.0 && s.awayShare <= 1.0)) {
    r.Fail("awayShare", "expected a share in [0, 1], found " + engine::FormatGeneral(s.awayShare));
  }
  if (!(s.awayStarShare >= 0.0 && s.awayStarShare <= 1.0)) {
    r.Fail("awayStarShare", "expected a share in [0, 1], found " + engine::FormatGeneral(s.awayStarShare));
  }
  // The first town is the game as it always was; a later town never earns less than the one
  // before it, or founding would be a loss.
  if (s.townBonusPercent.empty()) r.Fail("townBonusPercent", "expected one entry per town, from the first");
  if (s.townBonusPercent[0] != 0) {
    r.Fail("townBonusPercent[0]", "the first town has no bonus: expected 0, found " + std::to_string(s.townBonusPercent[0]));
  }
  for (std::size_t i = 1; i < s.townBonusPercent.size(); ++i) {
    // Equal neighbours pass: 0, 10, 10 is accepted, while 0, 10, 5 fails at entry 2. This also
    // keeps the step that `TownBonusPercent` continues with from being negative.
    if (s.townBonusPercent[i] < s.townBonusPercent[i - 1]) {
      r.Fail("townBonusPercent[" + std::to_string(i) + "]",
             "expected no less than the town's before it (" + std::to_string(s.townBonusPercent[i - 1]) + "), found " +
                 std::to_string(s.townBonusPercent[i]));
    }
  }
  // The first town asks the table's prices; a later town never asks more than the one before it.
  if (s.townStarPricePercent.empty()) r.Fail("townStarPricePercent", "expected one entry per town, from the first");
  for (std::size_t i = 0; i < s.townStarPricePercent.size(); ++i) {
    const std::int32_t p = s.townStarPricePercent[i];
    const std::string field = "townStarPricePercent[" + std::to_string(i) + "]";
    // The order matters: entry 0 must be exactly 100, and only later entries are compared with the
    // one before, so `i - 1` never wraps. With 100, 90, 95 the failure is at entry 2.
    if (i == 0 && p != 100) {
      r.Fail(field, "the first town asks the table's prices: expected 100, found " + std::to_string(p));
    } else if (p < 1 || p > 100) {
      r.Fail(field, "expected a percent in [1, 100], found " + std::to_string(p));
    } else if (i > 0 && p > s.townStarPricePercent[i - 1]) {
      r.Fail(field, "expected no more than the town's before it (" + std::to_string(s.townStarPricePercent[i - 1]) +
                        "), found " + std::to_string(p));
    }
  }
  return s;
}

// The file name is fetched only to appear in messages; the text itself is loaded by resource path.
std::unique_ptr<Settings> Settings::Load() {
  const std::string file = engine::Resources::FileFor(kResourcePath).string();
  const std::optional<std::string> text = engine::Resources::LoadText(kResourcePath);
  if (!text) throw engine::DataError(file + ": the balance asset is missing or unreadable");
  return std::make_unique<Settings>(Parse(*text, file));
}

// The reference points into the scene's context and holds until `Use` replaces the table. If
// loading throws, the slot stays empty and the next call tries again.
const Settings& Settings::Of(engine::Scene& scene) {
  std::unique_ptr<Settings>& settings = GameContext::Of(scene).settings;
  if (!settings) settings = Load();
  return *settings;
}

// Destroys the table held before, so references from an earlier `Of` must not be used afterwards.
// Passing null makes the next `Of` load the asset.
void Settings::Use(engine::Scene& scene, std::unique_ptr<Settings> settings) {
  GameContext::Of(scene).settings = std::move(settings);
}

// Towns count from 1, entries from 0. Past the table the last step repeats: with 0, 10, 25, town 3
// gets 25 and town 5 gets 25 + 15 * 2 = 55.
double Settings::TownBonusPercent(std::int32_t town) const {
  if (townBonusPercent.empty() || town <= 1) return 0.0;
  const auto size = static_cast<std::int32_t>(townBonusPercent.size());
  const double last = townBonusPercent.back();
  if (town <= size) return townBonusPercent[static_cast<std::size_t>(town - 1)];
  // A single entry has no step, and the size test keeps `size() - 2` from wrapping.
  const double step = size > 1 ? last - townBonusPercent[townBonusPercent.size() - 2] : 0.0;
  return last + step * static_cast<double>(town - size);
}

std::int32_t Settings::TownStarPrice(std::int32_t level, std::int32_t town) const {
  const std::int32_t price = CenterObjectPrice(level);
  if (town <= 1 || townStarPricePercent.empty() || price <= 0) return price;
  // Towns past the table keep its last percent. The subtraction cannot go negative, as towns up to
  // 1 have returned already.
  const std::size_t entry = std::min(static_cast<std::size_t>(town - 1), townStarPricePercent.size() - 1);
  // A price of 50 at 75 percent is 37.5 and rounds to 38. The floor of 1 below keeps a small price
  // from rounding to free: 1 at 10 percent gives 0, then 1.
  const double scaled = std::round(static_cast<double>(price) * townStarPricePercent[entry] / 100.0);
  return static_cast<std::int32_t>(std::max(1.0, scaled));
}

double Settings::Mod(float i, std::int32_t level) {
  // Worked out in single precision and only then widened; doing it in double could change the last
  // digits of the result.
  const float factor = i * static_cast<float>(level) + 1.0f;
  return static_cast<double>(factor);
}

// Linear in the level: base 10 with `i` 0.5 gives 10 at level 0 and 30 at level 4. The last
// product is in double, so it can exceed what a float holds.
double Settings::Income(float base, float i, std::int32_t level) {
  const float factor = i * static_cast<float>(level) + 1.0f;
  return static_cast<double>(base) * static_cast<double>(factor);
}

// Grows by the factor `m` per level, starting one step up: base 100 with `m` 1.5 costs 150 at
// level 0 and 225 at level 1.
double Settings::Price(double base, float m, std::int32_t level) {
  // The exponent in double: level + 1 in int32 overflows at the top of the range.
  const double exponent = static_cast<double>(level) + 1.0;
  const float power = std::pow(m, static_cast<float>(exponent));
  // Holds while the float power is finite. With `m` 2, level 127 asks for 2^128, just past the
  // largest float, and the double branch below takes over.
  double price = base * static_cast<double>(power);
  // Hundreds of levels on, the single-precision power passes what a float holds; the price goes
  // on in double from there, and one past every double reads as the largest, never as infinity
  // (no money reaches it: money stops at kMaxMoney).
  if (!std::isfinite(power)) price = base * std::pow(static_cast<double>(m), exponent);
  return std::isfinite(price) ? price : std::numeric_limits<double>::max();
}

}  // namespace game
