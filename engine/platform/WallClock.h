#pragma once

namespace engine {

/// The wall clock: the time of day in UTC, as seconds since 1970-01-01 00:00 UTC. The game reads
/// it only for what happens between runs (the time a town was left alone); frame time never
/// comes from it. Each platform provides one: the desktop's system clock, the browser's
/// `Date.now`, and headless a clock that is set (tests, automation and the simulator).
class WallClock {
 public:
  virtual ~WallClock() = default;
  /// Seconds since 1970-01-01 00:00 UTC. A device's clock may be set back or forward at any time;
  /// the reader copes with either.
  virtual double NowUtc() const = 0;
};

}  // namespace engine
