#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class KeyValueStore;
}

namespace game {

/// The record of when the player last saw the town, under "LastSeen", in UTC wall-clock seconds:
///
///   {"seen": 1798851600.0, "owed": 1234.5, "owedFor": 8100.0, "owedStars": 12}
///
/// `seen` is the last moment the town was on screen; `owed` and `owedStars` the money and stars
/// the time away before it earned that the player has not collected yet, and `owedFor` that time
/// in seconds (all 0 when nothing waits; a record without `owedStars` owes none). The record belongs to the device, not to the town: it is kept aside from save
/// codes, and an import leaves it as it is, so a code taken before a collect and imported after
/// is not paid the same time again.
struct LastSeen {
  static constexpr std::string_view kKey = "LastSeen";
  /// The earliest and latest `seen` a record may hold (1970-01-01 and 2200-01-01 UTC): past
  /// either the record was damaged, and reads as no record.
  static constexpr double kEarliest = 0.0;
  static constexpr double kLatest = 7258118400.0;
  /// The most a record may say is owed; more reads as no record.
  static constexpr double kMostOwed = 1e300;

  double seen = 0.0;
  double owed = 0.0;
  double owedFor = 0.0;
  std::int32_t owedStars = 0;

  /// The record's text.
  std::string Text() const;
  /// The same appended to `out` (no allocation while `out` has room).
  void AppendText(std::string& out) const;
  /// A record read back: nothing for text that is not one, or holds a number out of its range
  /// (not a number, an infinity, a `seen` outside [kEarliest, kLatest], an owed amount, time or
  /// star count below zero or past its top).
  static std::optional<LastSeen> Parse(std::string_view text);
  /// The store's record, or nothing (no record: a save from before the record; or one that
  /// cannot be read).
  static std::optional<LastSeen> Read(const engine::KeyValueStore& store);
  /// Sets the record and marks it for the frame's commit, its text made in `buffer` (kept by the
  /// caller, so a steady frame that writes it allocates nothing).
  void Write(engine::KeyValueStore& store, std::string& buffer) const;
};

}  // namespace game
