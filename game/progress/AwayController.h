#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/scene/FieldTable.h"
#include "game/core/LastSeen.h"
#include "game/core/Singleton.h"

namespace game {

/// Earnings while away: when the town comes back to the screen (its start, after the load; the
/// window or page shown again after being hidden) it is paid what it would have earned left
/// alone for the time away, capped, times the designer's share (`Settings::awayCapHours`,
/// `awayShare`): money, and the stars its spawner would have thrown (whole ones), which the
/// player collects from the "While you were away" panel.
///
/// The time and the money wait in the device's `LastSeen` record until they are collected, so
/// a kill at any moment pays the time once or not yet:
/// - on coming back, the time since `seen` (nothing when the clock went back; uncollected time
///   adds up to the cap, no more) is priced and added to `owed`, and `seen` becomes now, in one
///   record: the time is then either still ahead of `seen` or in `owed`, never both;
/// - while the town is on screen `seen` moves on every `kSeenEvery` seconds, at every pause
///   (before the pause's commit) and at shutdown; `owed` is carried along untouched;
/// - `Collect` adds `owed` to the money and clears it in the same frame: the store commits
///   both in one transaction.
/// A record that cannot be read, or none (a save from before the record), pays nothing and is
/// written afresh. Without a wall clock (`engine::Scene::Clock`) or a store nothing happens.
class AwayController : public engine::Component, public Singleton<AwayController> {
 public:
  /// Away less than this pays nothing.
  static constexpr double kLeastAway = 60.0;
  /// How often the record's `seen` moves on while the town is shown, in wall-clock seconds.
  static constexpr double kSeenEvery = 10.0;

  static void Describe(engine::FieldTable<AwayController>&) {}

  /// What waits for the player: the money and stars and the time away they were earned in.
  struct Waiting {
    double money = 0.0;
    double seconds = 0.0;
    std::int32_t stars = 0;
  };
  /// What a town earns left alone for a time.
  struct Earned {
    double money = 0.0;
    double stars = 0.0;
  };
  /// What waits to be collected; nothing when nothing does (the panel is then closed).
  std::optional<Waiting> Owed() const;
  /// Pays what waits (money and stars), with the new last-seen time, in the frame's one commit;
  /// returns the money paid (0 when nothing waited).
  double Collect();
  /// The town came back to the screen: prices the time since it was last seen. The start (after
  /// the town's load) and every resume call it; tests and the simulator may too.
  void CameBack();
  /// The scene's pause event: going away writes the record (before the pause's commit), coming
  /// back is `CameBack`.
  void CameBackOrLeft(bool paused);
  /// Raised when what waits changes (something to collect, more of it, or collected).
  engine::Event<> OnOwedChanged;

  /// What prices the time away: `UnattendedEarnings` and `UnattendedStars` unless a test or tool
  /// gives the scene another (what `seconds` left alone earn); null puts the model back.
  static void UsePricing(engine::Scene& scene, std::function<Earned(const engine::Scene&, double seconds)> pricing);

  /// The time away as the panel shows it: "45 s", "12 min", "2 h 15 min", "8 h", "3 d 4 h".
  static std::string DurationText(double seconds);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  /// Writes the record with `seen` now and the owed amount as it stands.
  void WriteSeen(double now);
  double CapSeconds();

  bool _checked = false;
  LastSeen _record;
  /// The record's text, kept so that writing it allocates nothing once it has its room.
  std::string _text;
  double _lastWrite = 0.0;
};

}  // namespace game
