#include "apps/town-sim/Player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/path/PathFollower.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/units/Unit.h"

namespace sim {

namespace {

/// The base speed of the units (world units per second) and the boost's factor on it.
constexpr double kBaseSpeed = 1.2;
constexpr double kBoost = 4.17;
/// A taxi ride: the countdown of its arrival plus the drop-off, seconds.
constexpr double kTaxiRideSeconds = 26.0;
/// Seconds of slack around the boost share, so holds come in stretches, not single frames.
constexpr double kHoldSlack = 3.0;
/// The casual player goes at the latest this long after its last tap of a visit.
constexpr double kVisitCap = 30.0;

}  // namespace

Player::Player(Town& town, platform::FrameDriver& driver, const RunConfig& config)
    : _town(&town), _driver(&driver), _config(config), _rng(config.seed * 0x9E3779B97F4A7C15ull + 7) {
  if (config.strategy == Strategy::Visiting) _present = false;
}

void Player::Rebind(Town& town, platform::FrameDriver& driver) {
  _town = &town;
  _driver = &driver;
  // A fresh session: its clock starts again, and no finger is down on it.
  _offers.clear();
  _stars.clear();
  _nextStarScan = 0.0;
  _tapUpPending = false;
  _holding = false;
  _heldSeconds = 0.0;
  _lastFrameTime = 0.0;
  _nextVisit = 0.0;
  _visitIdleSince = -1.0;
  _owed.reset();
}

void Player::BeginVisit() {
  _present = true;
  _nextStarScan = _town->GetScene().Time();
}

void Player::EndVisit() {
  // A finger still down lifts as the game goes away.
  if (_tapUpPending) _driver->Up(_tapPoint);
  if (_holding) EndHold();
  _tapUpPending = false;
  _present = false;
}

double Player::PercentFactor() const {
  return 1.0 + _town->Balance().CenterObjectPercent(_town->MonumentLevel()) / 100.0;
}

double Player::LapSeconds(int kind) const {
  const game::Unit* u = _town->UnitAt(kind);
  const float length = u != nullptr && u->follower != nullptr ? u->follower->Length() : 0.0f;
  return length > 0.0f ? length / kBaseSpeed : 60.0;
}

double Player::UnitIncome(int kind, int level) const {
  if (level <= 0) return 0.0;
  return _town->Balance().GetUnitIncome(static_cast<std::size_t>(kind), level - 1);
}

double Player::LotRate(int kind, int level) const { return UnitIncome(kind, level) * PercentFactor() / LapSeconds(kind); }

double Player::TaxiRide(int kind, int level, int upgraded) const {
  return UnitIncome(kind, level) * (upgraded * 0.1 + 1.0) * PercentFactor() / kTaxiRideSeconds;
}

bool Player::EarnsPerRide(int kind) {
  return game::kChainUnits[static_cast<std::size_t>(kind)].earning == game::Earning::PerRide;
}

double Player::PerLotRates() const {
  double perLot = 0.0;
  for (int k = 0; k < kKinds; ++k) {
    if (!EarnsPerRide(k)) perLot += LotRate(k, _town->UnitLevel(k));
  }
  return perLot;
}

double Player::RideRates(int upgraded) const {
  double rides = 0.0;
  for (int k = 0; k < kKinds; ++k) {
    if (EarnsPerRide(k)) rides += TaxiRide(k, _town->UnitLevel(k), upgraded);
  }
  return rides;
}

double Player::EstimatedIncome() const {
  const double h = _town->Balance().houseIncomeModifier;
  const int b = _town->BoughtLots(), u = _town->UpgradedLots();
  double total = 0.0;
  for (int k = 0; k < kKinds; ++k) {
    if (!EarnsPerRide(k)) total += LotRate(k, _town->UnitLevel(k)) * ((b - u) + u * h);
  }
  return total + RideRates(u);
}

double Player::Gain(const Offer& o) const {
  const double h = _town->Balance().houseIncomeModifier;
  const int b = _town->BoughtLots(), u = _town->UpgradedLots();
  switch (o.kind) {
    case Offer::Kind::Unit: {
      const int level = _town->UnitLevel(o.index);
      if (EarnsPerRide(o.index)) return TaxiRide(o.index, level + 1, u) - TaxiRide(o.index, level, u);
      // A unit bought before any lot still opens them: count it as serving one.
      const double lots = std::max((b - u) + u * h, 1.0);
      return (LotRate(o.index, level + 1) - LotRate(o.index, level)) * lots;
    }
    case Offer::Kind::Lot: {
      const bool upgrade = o.name.rfind("upgrade", 0) == 0;
      const double perLot = PerLotRates();
      if (!upgrade) return perLot;
      return perLot * (h - 1.0) + RideRates(u + 1) - RideRates(u);
    }
    default: return 0.0;
  }
}

const Offer* Player::ChooseMoneyOffer() {
  const Offer* best = nullptr;
  if (_config.strategy == Strategy::IncomePerCost) {
    // The open purchase that pays itself back soonest from now: the time to afford it plus
    // its price over what it adds. The player saves for it even when something else is
    // affordable.
    const double income = std::max(EstimatedIncome() * (1.0 + (kBoost - 1.0) * _config.boostShare), 1e-6);
    double bestScore = std::numeric_limits<double>::infinity();
    for (const Offer& o : _offers) {
      if (o.kind != Offer::Kind::Unit && o.kind != Offer::Kind::Lot) continue;
      const double gain = Gain(o);
      const double score = (gain > 0.0 ? o.price / gain : 1e12) + std::max(o.price - _town->Money(), 0.0) / income;
      if (score < bestScore) {
        bestScore = score;
        best = &o;
      }
    }
    return best != nullptr && best->clickable ? best : nullptr;
  }
  for (const Offer& o : _offers) {
    if ((o.kind != Offer::Kind::Unit && o.kind != Offer::Kind::Lot) || !o.clickable) continue;
    if (best == nullptr || o.price < best->price) best = &o;
  }
  return best;
}

const Offer* Player::ChooseBeforeBuying() {
  for (const Offer& o : _offers) {
    const bool wanted = o.kind == Offer::Kind::Collect || (o.kind == Offer::Kind::Found && _mayFound);
    if (wanted && o.clickable && _town->ButtonAt(o.point) == o.button) return &o;
  }
  return nullptr;
}

const Offer* Player::Choose() {
  if (const Offer* first = ChooseBeforeBuying()) return first;
  for (const Offer& o : _offers) {
    if ((o.kind == Offer::Kind::Van || o.kind == Offer::Kind::Monument) && o.clickable &&
        _town->ButtonAt(o.point) == o.button) {
      return &o;
    }
  }
  const Offer* o = ChooseMoneyOffer();
  if (o != nullptr && _town->ButtonAt(o->point) != o->button) return nullptr;  // hidden by a zoom, say
  return o;
}

bool Player::WantsToHold(double now) const {
  if (_config.strategy == Strategy::Casual || _config.strategy == Strategy::Visiting || _config.boostShare <= 0.0) {
    return false;
  }
  const double target = _config.boostShare * now;
  return _holding ? _heldSeconds < target + kHoldSlack : _heldSeconds < target - kHoldSlack;
}

void Player::Tap(glm::vec2 p) {
  _driver->Down(p);
  _tapPoint = p;
  _tapUpPending = true;
}

void Player::StartHold() {
  static const glm::vec2 kCandidates[] = {{120, 380}, {420, 380}, {270, 300}, {120, 560}, {420, 560}, {270, 640}};
  const glm::vec2 screen(_town->GetScene().GetScreen().width, _town->GetScene().GetScreen().height);
  for (glm::vec2 c : kCandidates) {
    const glm::vec2 p = c * screen / glm::vec2(540.0f, 960.0f);
    if (_town->IsOnTown(p)) {
      _holdPoint = p;
      _driver->Down(p);
      _holding = true;
      return;
    }
  }
}

void Player::EndHold() {
  _driver->Up(_holdPoint);
  _holding = false;
}

void Player::Act() {
  const double now = _town->GetScene().Time();
  if (_holding) _heldSeconds += now - _lastFrameTime;
  _lastFrameTime = now;
  if (_tapUpPending) {
    _driver->Up(_tapPoint);
    _tapUpPending = false;
    return;
  }
  _town->Offers(_offers);
  // What waited and now is gone was collected (the panel's button, tapped last frame).
  const std::optional<game::AwayController::Waiting> owed = _town->AwayOwed();
  if (_owed && !owed) {
    _collected += _owed->money;
    _collectedStars += _owed->stars;
  }
  _owed = owed;
  if (_present && owed) {
    bool panel = false;
    for (const Offer& o : _offers) panel = panel || o.kind == Offer::Kind::Collect;
    if (!panel) {
      // A town without the panel: collect as its button would.
      _town->CollectAway();
      return;
    }
  }
  // The next town, once this one is complete, when the player goes on to it.
  if (_present && _mayFound && !_town->HasFoundingOffer() && !_town->UnitPurchasePending() && _town->FoundNextTown()) {
    return;
  }
  // A unit's purchase takes its price 0.3 s after the tap: nothing else until it has.
  if (_town->UnitPurchasePending()) return;

  if (_config.strategy == Strategy::Visiting && !_present) return;
  if (_config.strategy == Strategy::Casual && !_present) {
    if (now < _nextVisit) return;
    _present = true;
    _visitIdleSince = -1.0;
    _nextStarScan = now;
  }
  if (now >= _nextStarScan) {
    _town->TappableStars(_stars);
    _nextStarScan = now + 1.0;
  }

  const Offer* offer = Choose();
  if (offer != nullptr || !_stars.empty()) {
    if (_holding) {
      EndHold();  // the finger lifts first; the tap comes next frame
      return;
    }
    if (offer != nullptr) {
      Tap(offer->point);
    } else {
      Tap(_stars.back());
      _stars.pop_back();
    }
    _visitIdleSince = now;
    return;
  }

  // The visiting player stays for its whole visit, ready for what becomes affordable.
  if (_config.strategy == Strategy::Visiting) return;
  if (_config.strategy == Strategy::Casual) {
    // Nothing to tap now. The casual player leaves once nothing is clickable, unless it has
    // bought nothing yet this visit: then it waits for the first thing it can buy. Something
    // clickable but out of reach (the panel hidden by a purchase zoom) keeps it a moment.
    bool anyClickable = false;
    for (const Offer& o : _offers) anyClickable = anyClickable || o.clickable;
    const bool tapped = _visitIdleSince >= 0.0;
    if ((!anyClickable && tapped) || (tapped && now - _visitIdleSince > kVisitCap)) {
      _present = false;
      std::uniform_real_distribution<double> jitter(-1.0 / 3.0, 1.0 / 3.0);
      _nextVisit = now + _config.lookEvery * (1.0 + jitter(_rng));
    }
    return;
  }

  const bool hold = WantsToHold(now);
  if (hold && !_holding) StartHold();
  if (!hold && _holding) EndHold();
}

}  // namespace sim
