#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The top of every star count (the player's, those lying in the town): a count there stays there.
inline constexpr std::int32_t kMaxStars = 2147483647;
/// The top of a saved unit level (for the van, of its finished runs): far past any real game, and
/// low enough that the price and income arithmetic stays finite in range of every type it uses.
inline constexpr std::int32_t kMaxUnitLevel = 1000000;
/// The top of the player's money: the money text reads to past 10^300, and sums stay finite.
inline constexpr double kMaxMoney = 1e300;

/// A saved record. `GetData` is the record's JSON text: one object with no whitespace, the
/// record's fields under their names in declaration order, doubles in round-trip form with a
/// ".0" when they would read as integers, int32s as plain integers, a missing array as null.
class Data {
 public:
  virtual ~Data() = default;
  std::string GetData() const {
    std::string out;
    WriteData(out);
    return out;
  }
  /// The same text written over `out`, reusing its buffer: a save in play allocates nothing.
  virtual void WriteData(std::string& out) const = 0;
};

/// The game record, stored under "GameData".
class GameData final : public Data {
 public:
  double money = 0.0;
  std::int32_t stars = 0;
  std::int32_t centralObjectLevel = 0;
  /// One level per lot in the map's order; absent in a record that never had one.
  std::optional<std::vector<std::int32_t>> segmentsLevels;
  /// Stars awarded but still lying in the town, not yet picked up: the player's all the same. A
  /// record from before they were saved has none.
  std::int32_t starsInTown = 0;

  GameData() = default;
  /// The record in `text`, or nothing when the text is not a readable game record. Fields are
  /// matched by name: a missing field keeps its default, unknown fields are ignored, any JSON
  /// number is taken for a double (one past what a double holds as the largest of its sign); an
  /// int32 field must hold an integral number in range, but a star count past either end of the
  /// int32 range reads as that end.
  static std::optional<GameData> Parse(std::string_view text);

  GameData& SetMoney(double value) {
    money = value;
    return *this;
  }
  GameData& SetStars(std::int32_t value) {
    stars = value;
    return *this;
  }
  GameData& SetCentralObjectLevel(std::int32_t value) {
    centralObjectLevel = value;
    return *this;
  }
  GameData& SetStarsInTown(std::int32_t value) {
    starsInTown = value;
    return *this;
  }
  GameData& SetSegmentsLevel(std::optional<std::vector<std::int32_t>> levels) {
    segmentsLevels = std::move(levels);
    return *this;
  }

  void WriteData(std::string& out) const override;
};

/// Which town the player is in, stored under "Town". Written only when a town is founded (with the
/// new town's records, in the same commit): a save without it is the first town.
class TownData final : public Data {
 public:
  /// Towns are counted from 1; a saved number past `kMaxTownNumber` reads as that.
  static constexpr std::int32_t kMaxTownNumber = 1000000;

  std::int32_t number = 1;

  TownData() = default;
  /// As `GameData::Parse`: `number` must be an integral number; below 1 it reads as 1, past
  /// `kMaxTownNumber` (or the int32 range) as that.
  static std::optional<TownData> Parse(std::string_view text);

  TownData& SetNumber(std::int32_t value) {
    number = value;
    return *this;
  }

  void WriteData(std::string& out) const override;
};

/// A unit's record, stored under the unit kind's class name.
class UnitData final : public Data {
 public:
  /// Place along the unit's path, a fraction 0..1.
  double position = 0.0;
  /// The unit's level; for the van the number of finished runs.
  std::int32_t level = 0;

  UnitData() = default;
  /// As `GameData::Parse`; a level past either end of the int32 range reads as that end.
  static std::optional<UnitData> Parse(std::string_view text);

  UnitData& SetPosition(double value) {
    position = value;
    return *this;
  }
  UnitData& SetLevel(std::int32_t value) {
    level = value;
    return *this;
  }

  void WriteData(std::string& out) const override;
};

}  // namespace game
