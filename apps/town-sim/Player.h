#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apps/town-sim/Sim.h"
#include "apps/town-sim/Town.h"
#include "game/core/UnitKinds.h"
#include "platform/headless/FrameDriver.h"

namespace sim {

/// The simulated player: before each frame it looks at the town as drawn after the last one and
/// queues pointer events into the driver, like a finger would. It taps the real buttons at
/// their screen points (only when a tap there reaches that button), taps stars resting on the
/// town, and holds the town for its share of the time.
class Player {
 public:
  Player(Town& town, platform::FrameDriver& driver, const RunConfig& config);

  /// Decides and queues this frame's pointer events.
  void Act();

  /// Plays on a town loaded again (after a founding): the same player, a fresh session.
  void Rebind(Town& town, platform::FrameDriver& driver);
  /// The visiting player comes (and stays until `EndVisit`).
  void BeginVisit();
  void EndVisit();
  /// All the money collected for time away so far.
  double Collected() const { return _collected; }
  int CollectedStars() const { return _collectedStars; }
  /// Whether the player founds the next town when the game offers it.
  void SetMayFound(bool may) { _mayFound = may; }

  /// The player is at the game, ready to buy (the casual player only during its visits).
  bool Present() const { return _present; }
  /// The offers seen before the last frame.
  const std::vector<Offer>& Offers() const { return _offers; }
  /// Money per second the town earns at the base speed, by the player's own estimate.
  double EstimatedIncome() const;
  /// Money per second an offer would add, by the same estimate (0 for the van and monument).
  double Gain(const Offer& offer) const;

 private:
  const Offer* Choose();
  const Offer* ChooseMoneyOffer();
  bool WantsToHold(double now) const;
  void Tap(glm::vec2 p);
  void StartHold();
  void EndHold();
  /// Money per second of one lot served by unit `kind` (0 to 2) at `level`.
  double LotRate(int kind, int level) const;
  /// The money per second of a unit that earns per ride (`game::Earning::PerRide`).
  double TaxiRide(int kind, int level, int upgraded) const;
  /// The money per second one lot brings from every unit that earns per lot, and what every
  /// unit that earns per ride brings with `upgraded` lots upgraded.
  double PerLotRates() const;
  double RideRates(int upgraded) const;
  static bool EarnsPerRide(int kind);
  static constexpr int kKinds = static_cast<int>(game::kChainUnits.size());
  double UnitIncome(int kind, int level) const;
  double PercentFactor() const;
  double LapSeconds(int kind) const;

  /// The buttons the player taps before buying: the away pay's collect, and the founding of
  /// the next town when it may.
  const Offer* ChooseBeforeBuying();

  Town* _town;
  platform::FrameDriver* _driver;
  RunConfig _config;
  std::mt19937_64 _rng;
  std::vector<Offer> _offers;
  std::vector<glm::vec2> _stars;
  double _nextStarScan = 0.0;
  bool _tapUpPending = false;
  glm::vec2 _tapPoint{0.0f};
  bool _holding = false;
  glm::vec2 _holdPoint{0.0f};
  double _heldSeconds = 0.0;
  double _lastFrameTime = 0.0;
  bool _present = true;
  double _nextVisit = 0.0;
  /// The time of the last tap of the casual player's visit; below 0 before the first.
  double _visitIdleSince = -1.0;
  bool _mayFound = false;
  double _collected = 0.0;
  int _collectedStars = 0;
  std::optional<game::AwayController::Waiting> _owed;
};

}  // namespace sim
