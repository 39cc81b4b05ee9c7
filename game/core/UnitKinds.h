#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace game {

/// How a unit earns, for estimates of its income (the simulator's players).
enum class Earning {
  /// Once per bought lot per lap of its path.
  PerLotPerLap,
  /// Once per passenger ride, more with every upgraded lot.
  PerRide,
};

/// One kind of service unit, as data. Everything that lists the units takes the list from here:
/// the balance asset's fields, the save records and the save code, the session's summary and
/// the simulator. A new kind is a row here (plus its class, its balance block, its icon and its
/// place in the town's generator).
struct UnitKind {
  /// Lower case: its name in reports and milestones ("lawnmower").
  std::string_view name;
  /// Its save record's key and the suffix of its balance fields ("Lawnmower": "basePriceLawnmower").
  std::string_view key;
  /// Its button's sprite, painted by the interface ("iconLawnmower").
  std::string_view icon;
  Earning earning = Earning::PerLotPerLap;
};

/// The units bought in turn through the unit buttons, in the order they unlock.
inline constexpr std::array<UnitKind, 4> kChainUnits{{
    {"lawnmower", "Lawnmower", "iconLawnmower"},
    {"postman", "Postman", "iconPostman"},
    {"biker", "Biker", "iconBiker"},
    {"taxi", "Taxi", "iconTaxi", Earning::PerRide},
}};

/// The van: it comes with the first lot and earns on runs, not along the chain.
inline constexpr UnitKind kVanUnit{"van", "Van", ""};

/// Every unit's record key, the chain's in order and then the van's.
inline constexpr std::array<std::string_view, kChainUnits.size() + 1> UnitRecordKeys() {
  std::array<std::string_view, kChainUnits.size() + 1> keys{};
  for (std::size_t i = 0; i < kChainUnits.size(); ++i) keys[i] = kChainUnits[i].key;
  keys[kChainUnits.size()] = kVanUnit.key;
  return keys;
}

/// The place in the chain of the unit whose record key is `key`, or nothing (the van, or no unit).
constexpr std::optional<std::size_t> ChainIndexOf(std::string_view key) {
  for (std::size_t i = 0; i < kChainUnits.size(); ++i) {
    if (kChainUnits[i].key == key) return i;
  }
  return std::nullopt;
}

}  // namespace game
