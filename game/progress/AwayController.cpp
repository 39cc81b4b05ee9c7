#include "game/progress/AwayController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/platform/WallClock.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/progress/AwayEarnings.h"

namespace game {

namespace {
struct AwayPricing final : engine::SceneState {
  std::function<AwayController::Earned(const engine::Scene&, double)> pricing;
};

engine::Delegate<void(bool)> PauseListener(AwayController* self) {
  return engine::Delegate<void(bool)>::Bind<&AwayController::CameBackOrLeft>(self);
}
}  // namespace

void AwayController::UsePricing(engine::Scene& scene, std::function<Earned(const engine::Scene&, double)> pricing) {
  scene.State<AwayPricing>().pricing = std::move(pricing);
}

void AwayController::Awake() {
  if (!RegisterInstance(this)) return;
  GetScene().PauseChanged().Add(PauseListener(this));
}

void AwayController::OnDestroy() {
  if (!IsInstance(this)) return;
  GetScene().PauseChanged().Remove(PauseListener(this));
  // The shutdown's commit carries the last moment the town was seen.
  if (_checked && GetScene().Clock() != nullptr) WriteSeen(GetScene().Clock()->NowUtc());
}

void AwayController::Update() {
  engine::Scene& scene = GetScene();
  if (scene.Clock() == nullptr || scene.Store() == nullptr) return;
  if (!_checked) {
    // The first frame after the load: every start hook, the game's load among them, has run.
    const GameManager* gm = GameManager::Instance(scene);
    if (gm == nullptr || !gm->IsLoaded()) return;
    CameBack();
    return;
  }
  const double now = scene.Clock()->NowUtc();
  if (now - _lastWrite >= kSeenEvery || now < _lastWrite) WriteSeen(now);
}

void AwayController::CameBackOrLeft(bool paused) {
  engine::Scene& scene = GetScene();
  if (!_checked || scene.Clock() == nullptr) return;
  if (paused) {
    // Told before the pause's commit, so the record goes with it.
    WriteSeen(scene.Clock()->NowUtc());
  } else {
    CameBack();
  }
}

double AwayController::CapSeconds() {
  return Settings::Of(GetScene()).awayCapHours * 3600.0;
}

void AwayController::CameBack() {
  engine::Scene& scene = GetScene();
  if (scene.Clock() == nullptr || scene.Store() == nullptr) return;
  const double now = scene.Clock()->NowUtc();
  const bool first = !_checked;
  _checked = true;
  const std::optional<LastSeen> read = LastSeen::Read(*scene.Store());
  if (!read || !std::isfinite(now)) {
    // No record (a save from before it) or one that cannot be read: nothing is paid, and the
    // record starts now.
    _record = LastSeen{};
    WriteSeen(now);
    if (!first) OnOwedChanged.Raise();
    return;
  }
  const LastSeen before = _record;
  _record = *read;
  const double away = now - _record.seen;
  if (away >= kLeastAway) {
    // A clock set forward pays the cap; time not yet collected adds up to it, no more.
    const double seconds = std::min(away, std::max(0.0, CapSeconds() - _record.owedFor));
    const Settings& balance = Settings::Of(scene);
    const AwayPricing* custom = scene.FindState<AwayPricing>();
    Earned earned;
    if (seconds > 0.0) {
      earned = custom && custom->pricing ? custom->pricing(scene, seconds)
                                         : Earned{UnattendedEarnings(scene, seconds), UnattendedStars(scene, seconds)};
    }
    double money = earned.money * balance.awayShare;
    if (!std::isfinite(money) || money < 0.0) money = 0.0;
    double stars = std::floor(earned.stars * balance.awayStarShare);
    if (!std::isfinite(stars) || stars < 0.0) stars = 0.0;
    if (money > 0.0 || stars > 0.0) {
      _record.owed = std::min(_record.owed + money, LastSeen::kMostOwed);
      _record.owedStars = static_cast<std::int32_t>(std::min(static_cast<double>(_record.owedStars) + stars, 2147483647.0));
      _record.owedFor += seconds;
    }
  }
  // A clock set back pays nothing: the record starts again from now.
  WriteSeen(now);
  if (first || _record.owed != before.owed || _record.owedStars != before.owedStars) OnOwedChanged.Raise();
}

std::optional<AwayController::Waiting> AwayController::Owed() const {
  if (!_checked || !(_record.owed > 0.0 || _record.owedStars > 0)) return std::nullopt;
  return Waiting{_record.owed, _record.owedFor, _record.owedStars};
}

double AwayController::Collect() {
  engine::Scene& scene = GetScene();
  GameManager* gm = GameManager::Instance(scene);
  if (!Owed() || gm == nullptr || scene.Store() == nullptr || scene.Clock() == nullptr) return 0.0;
  const double paid = _record.owed;
  // All in this frame: the store commits the money, the stars and the cleared record together.
  if (paid > 0.0) gm->AddMoney(paid);
  if (_record.owedStars > 0) gm->AddStars(_record.owedStars);
  _record.owed = 0.0;
  _record.owedFor = 0.0;
  _record.owedStars = 0;
  WriteSeen(scene.Clock()->NowUtc());
  OnOwedChanged.Raise();
  return paid;
}

void AwayController::WriteSeen(double now) {
  engine::KeyValueStore* store = GetScene().Store();
  if (store == nullptr) return;
  // A clock that reads outside a record's range leaves the record as it is.
  if (!(now >= LastSeen::kEarliest && now <= LastSeen::kLatest)) return;
  _record.seen = now;
  _record.Write(*store, _text);
  _lastWrite = now;
}

std::string AwayController::DurationText(double seconds) {
  const long long s = std::isfinite(seconds) && seconds > 0.0 ? static_cast<long long>(seconds) : 0;
  const long long minutes = s / 60;
  const long long hours = minutes / 60;
  const long long days = hours / 24;
  if (minutes == 0) return std::to_string(s) + " s";
  if (hours == 0) return std::to_string(minutes) + " min";
  if (days == 0) {
    const long long m = minutes % 60;
    return std::to_string(hours) + " h" + (m != 0 ? " " + std::to_string(m) + " min" : "");
  }
  const long long h = hours % 24;
  return std::to_string(days) + " d" + (h != 0 ? " " + std::to_string(h) + " h" : "");
}

}  // namespace game
