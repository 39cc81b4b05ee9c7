#pragma once

#include "engine/platform/WallClock.h"

namespace platform {

/// The headless wall clock: it stands where it is set and moves only when told, so a test, a
/// scripted run or the simulator decides what time it is and never reads the real clock.
class SetClock final : public engine::WallClock {
 public:
  /// 2027-01-01 00:00 UTC: where a clock nobody set stands.
  static constexpr double kDefaultNow = 1798761600.0;

  explicit SetClock(double now = kDefaultNow) : _now(now) {}
  double NowUtc() const override { return _now; }
  void Set(double now) { _now = now; }
  void Advance(double seconds) { _now += seconds; }

 private:
  double _now;
};

}  // namespace platform
