#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "game/core/Data.h"

namespace engine {
class KeyValueStore;
}

namespace game {


/// Reads the game record when the scene is created, answers the loaders at start and writes
/// records on request. Every write is followed by a save of the store.
class SaveManager : public engine::Component {
 public:
  static constexpr std::string_view kGameDataKey = "GameData";
  static constexpr std::string_view kTownKey = "Town";
  /// Where an unreadable record's text is kept, so that the next save does not destroy it: the
  /// first under "<key>.unreadable", later ones under "<key>.unreadable.2", ".3", ...
  static constexpr std::string_view kUnreadableSuffix = ".unreadable";

  /// A game record was read at creation, or one has been written since.
  bool IsData() const { return _gameData.has_value(); }
  /// The values read at creation (0 when none); later saves do not change them.
  std::int32_t CentralObjectLevel() const { return _centralObjectLevel; }
  /// Stars and money clamped to 0..`kMaxStars` and 0..`kMaxMoney` (money that is not a number
  /// reads as none).
  std::int32_t Stars() const { return _stars; }
  /// Stars that were lying in the town when the game was saved, 0..`kMaxStars`.
  std::int32_t StarsInTown() const { return _starsInTown; }
  double Money() const { return _money; }
  /// Which town the save holds, from its "Town" record: 1 without one (a save from before towns
  /// were founded, or an unreadable record, kept aside).
  std::int32_t TownNumber() const { return _townNumber; }

  /// Entry `index` of the stored lot levels; 0 when the stored array is absent or shorter.
  std::int32_t GetSegmentLevel(std::int32_t index) const;
  /// Whether the stored lot levels have an entry `index`.
  bool HasSegmentLevel(std::int32_t index) const;
  /// The unit record stored under `key` (the unit's kind), or nothing: no such key, or a text
  /// that cannot be read (kept aside under "<key>.unreadable" and reported once). A level below 1
  /// reads as 1, one above `kMaxUnitLevel` as that.
  std::optional<UnitData> GetUnitData(std::string_view key);
  /// Whether the store holds a record under `key`, readable or not.
  bool HasUnitRecord(std::string_view key) const;
  /// Writes a bought unit's record under `key`.
  void SaveUnit(std::string_view key, std::int32_t level, double position);
  void SaveGameData(double money, std::int32_t stars, std::int32_t starsInTown, std::int32_t centralObjectLevel,
                    const std::vector<std::int32_t>& segmentsLevels);
  /// While set, `SaveUnit` and `SaveGameData` mark their records with the store's `SaveSoon`
  /// (a change that may wait a moment) instead of `Save`.
  void SetSavingSoon(bool soon) { _savingSoon = soon; }

 protected:
  void Awake() override;

 private:
  /// Reads the "Town" record into the game's context: its number, its bonus, and no first-run
  /// tips past the first town.
  void ReadTown();
  engine::KeyValueStore* Store() const;
  /// Keeps an unreadable text under "<key>.unreadable" and says so on standard error.
  void SetAside(std::string_view key, const std::string& text);

  std::optional<GameData> _gameData;
  /// The last record written; its buffer is reused, so a save in play allocates nothing.
  std::string _record;
  bool _savingSoon = false;
  std::int32_t _centralObjectLevel = 0;
  std::int32_t _stars = 0;
  std::int32_t _starsInTown = 0;
  double _money = 0.0;
  std::int32_t _townNumber = 1;
};

}  // namespace game
