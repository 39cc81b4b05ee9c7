#include <chrono>
#include <mutex>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/common/Session.h"
#include "apps/town-sim/Player.h"
#include "apps/town-sim/Sim.h"
#include "apps/town-sim/Town.h"
#include "engine/core/DataError.h"
#include "engine/store/MemoryStore.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/core/UnitKinds.h"
#include "platform/headless/FrameDriver.h"

namespace sim {

const char* StrategyName(Strategy s) {
  switch (s) {
    case Strategy::Cheapest: return "cheapest";
    case Strategy::IncomePerCost: return "income-per-cost";
    case Strategy::Casual: return "casual";
  }
  return "?";
}

std::optional<Strategy> ParseStrategy(const std::string& name) {
  for (Strategy s : {Strategy::Cheapest, Strategy::IncomePerCost, Strategy::Casual}) {
    if (name == StrategyName(s)) return s;
  }
  return std::nullopt;
}

const Milestone* RunResult::Find(const std::string& name) const {
  for (const Milestone& m : milestones) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

double RunResult::TimeOf(const std::string& name) const {
  const Milestone* m = Find(name);
  return m != nullptr ? m->time : -1.0;
}

namespace {


/// Watches the town after every frame: milestones, purchases, waits, samples and the money
/// earned (all of it and the van's).
class Recorder {
 public:
  Recorder(Town& town, const Player& player, RunResult& result) : _town(town), _player(player), _r(result) {
    for (const game::UnitKind& u : game::kChainUnits) _r.milestones.push_back({std::string(u.name)});
    for (int n : {4, 8, 12, 16}) _r.milestones.push_back({"lots " + std::to_string(n)});
    for (int n : {1, 4, 8, 12, 16}) _r.milestones.push_back({"upgrades " + std::to_string(n)});
    for (int l = 1; l <= 8; ++l) _r.milestones.push_back({"monument " + std::to_string(l)});
    for (int v = 1; v <= 7; ++v) _r.milestones.push_back({"van run " + std::to_string(v)});
    _r.milestones.insert(_r.milestones.begin(), Milestone{"first purchase"});
    _lastMoney = town.Money();
    town.Game().OnMoneyUpdate.Add(engine::Delegate<void()>::Keyed(this, [this] { MoneyChanged(); }));
    _units.fill(0);
  }
  ~Recorder() { _town.Game().OnMoneyUpdate.Remove(engine::Delegate<void()>::Keyed(this, {})); }

  void AfterFrame() {
    const double now = _town.GetScene().Time();
    for (std::size_t i = 0; i < game::kChainUnits.size(); ++i) {
      const int level = _town.UnitLevel(static_cast<int>(i));
      while (_units[i] < level) {
        const int l = ++_units[i];
        const std::string name(game::kChainUnits[i].name);
        Bought(now, l == 1 ? name : name + " level " + std::to_string(l));
        if (l == 1) Reach(name, now);
      }
    }
    while (_lots < _town.BoughtLots()) {
      ++_lots;
      Bought(now, "lot");
      if (_lots % 4 == 0) Reach("lots " + std::to_string(_lots), now);
    }
    while (_upgrades < _town.UpgradedLots()) {
      ++_upgrades;
      Bought(now, "upgrade");
      if (_upgrades == 1 || _upgrades % 4 == 0) Reach("upgrades " + std::to_string(_upgrades), now);
    }
    while (_monument < _town.MonumentLevel()) {
      ++_monument;
      Bought(now, "monument level " + std::to_string(_monument), true);
      Reach("monument " + std::to_string(_monument), now);
    }
    while (_vanRuns < _town.VanLevel()) {
      ++_vanRuns;
      Reach("van run " + std::to_string(_vanRuns), now);
    }
    _vanRunning = _town.VanActive();
    TrackWait(now);
    if (now + 1e-9 >= _nextSample) TakeSample(now);
  }

  void Finish() {
    const double now = _town.GetScene().Time();
    if (_waitStart >= 0.0) _r.waits.push_back({_waitStart, now - _waitStart, ""});
    TakeSample(now);
    _r.finalMoney = _town.Money();
    _r.earned = _earned;
    _r.vanEarned = _vanEarned;
    _r.gameSeconds = now;
  }

 private:
  void MoneyChanged() {
    const double money = _town.Money();
    const double delta = money - _lastMoney;
    _lastMoney = money;
    if (delta <= 0.0) return;
    _earned += delta;
    // A van payout is its level's income exactly, without lot factor or percent.
    if (_vanRunning && delta == static_cast<double>(static_cast<float>(_town.Balance().GetVanIncome(_town.VanLevel())))) {
      _vanEarned += delta;
    }
  }

  void Reach(const std::string& name, double now) {
    for (Milestone& m : _r.milestones) {
      if (m.name == name && m.time < 0.0) m.time = now;
    }
  }

  void Bought(double now, const std::string& what, bool stars = false) {
    Reach("first purchase", now);
    double price = 0.0;
    for (const Offer& o : _player.Offers()) {
      if (o.name == what || (what == "lot" && o.kind == Offer::Kind::Lot && o.name.rfind("lot ", 0) == 0) ||
          (what == "upgrade" && o.name.rfind("upgrade", 0) == 0)) {
        price = o.price;
      }
    }
    _r.purchases.push_back({now, what, price, stars});
  }

  void TrackWait(double now) {
    bool affordable = false;
    const Offer* nearest = nullptr;
    for (const Offer& o : _player.Offers()) {
      if (o.kind != Offer::Kind::Unit && o.kind != Offer::Kind::Lot) continue;
      if (o.clickable) affordable = true;
      if (nearest == nullptr || o.price < nearest->price) nearest = &o;
    }
    // A purchase just made empties the offers for a frame; that is no wait.
    const bool waiting = _player.Present() && !affordable && !_town.UnitPurchasePending();
    if (waiting && _waitStart < 0.0) {
      _waitStart = now;
      _waitingFor.clear();
    }
    if (waiting && nearest != nullptr) {
      char price[32];
      std::snprintf(price, sizeof price, "%.6g", nearest->price);
      _waitingFor = nearest->name + " (" + price + ")";
    }
    if (!waiting && _waitStart >= 0.0) {
      _r.waits.push_back({_waitStart, now - _waitStart, _waitingFor});
      _waitStart = -1.0;
    }
  }

  void TakeSample(double now) {
    const double span = now - _lastSampleTime;
    sim::Sample s;
    s.time = now;
    s.money = _town.Money();
    s.earned = _earned;
    s.earnedPerSecond = span > 0.0 ? (_earned - _lastEarned) / span : 0.0;
    s.vanPerSecond = span > 0.0 ? (_vanEarned - _lastVan) / span : 0.0;
    s.stars = _town.Stars();
    s.purchases = static_cast<int>(_r.purchases.size());
    _r.samples.push_back(s);
    _lastSampleTime = now;
    _lastEarned = _earned;
    _lastVan = _vanEarned;
    _nextSample = now + kSampleSeconds;
  }

  Town& _town;
  const Player& _player;
  RunResult& _r;
  std::array<int, game::kChainUnits.size()> _units{};
  int _lots = 0, _upgrades = 0, _monument = 0, _vanRuns = 0;
  bool _vanRunning = false;
  double _lastMoney = 0.0, _earned = 0.0, _vanEarned = 0.0;
  double _waitStart = -1.0;
  std::string _waitingFor;
  double _nextSample = 0.0, _lastSampleTime = 0.0, _lastEarned = 0.0, _lastVan = 0.0;
};

}  // namespace

RunResult Simulate(const RunConfig& config, const std::function<void(double)>& progress) {
  const auto wallStart = std::chrono::steady_clock::now();
  RunResult result;
  result.config = config;
  app::SessionOptions options;
  options.assetDir = config.assetDir;
  options.balanceFile = config.balanceFile;
  options.seed = config.seed;
  options.screen = {540.0f, 960.0f};
  // The wall clock is the simulator's: it stands at `SetClock::kDefaultNow` and moves with the
  // frames (and with `FrameDriver::Away`), never with the real time.
  platform::SetClock clock;
  options.clock = &clock;
  // Loading touches the process's asset root: one town loads at a time, then all play at once.
  static std::mutex loading;
  std::unique_lock<std::mutex> lock(loading);
  app::Session session(options, std::make_unique<engine::MemoryStore>());
  lock.unlock();
  platform::FrameDriver driver(session.GetScene(), config.dt);
  driver.FollowClock(&clock);
  driver.Step();  // the start-up frame: the game loads
  Town town(session.GetScene());
  Player player(town, driver, config);
  {
    Recorder recorder(town, player, result);
    double nextProgress = 60.0;
    engine::Scene& scene = session.GetScene();
    while (scene.Time() + config.dt * 0.5 < config.seconds) {
      player.Act();
      driver.Step();
      recorder.AfterFrame();
      if (progress && scene.Time() >= nextProgress) {
        progress(scene.Time());
        nextProgress += 60.0;
      }
    }
    recorder.Finish();
  }
  session.Shutdown();
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return result;
}

nlohmann::json ToJson(const RunResult& r) {
  nlohmann::json j;
  const RunConfig& c = r.config;
  j["config"] = {{"label", c.label},       {"strategy", StrategyName(c.strategy)},
                 {"boostShare", c.boostShare}, {"seed", c.seed},
                 {"seconds", c.seconds},   {"dt", c.dt},
                 {"lookEvery", c.lookEvery}, {"balance", c.balanceLabel}};
  for (const Milestone& m : r.milestones) j["milestones"].push_back({m.name, m.time});
  j["waits"] = nlohmann::json::array();
  for (const Wait& w : r.waits) j["waits"].push_back({w.start, w.length, w.waitedFor});
  j["purchases"] = nlohmann::json::array();
  for (const Purchase& p : r.purchases) j["purchases"].push_back({p.time, p.what, p.price, p.stars});
  for (const Sample& s : r.samples) {
    j["samples"].push_back({s.time, s.money, s.earned, s.earnedPerSecond, s.vanPerSecond, s.stars, s.purchases});
  }
  j["finalMoney"] = r.finalMoney;
  j["earned"] = r.earned;
  j["vanEarned"] = r.vanEarned;
  j["wallSeconds"] = r.wallSeconds;
  j["gameSeconds"] = r.gameSeconds;
  j["error"] = r.error;
  return j;
}

RunResult FromJson(const nlohmann::json& j) {
  RunResult r;
  const auto& c = j.at("config");
  r.config.label = c.at("label");
  r.config.strategy = ParseStrategy(c.at("strategy").get<std::string>()).value_or(Strategy::Cheapest);
  r.config.boostShare = c.at("boostShare");
  r.config.seed = c.at("seed");
  r.config.seconds = c.at("seconds");
  r.config.dt = c.at("dt");
  r.config.lookEvery = c.at("lookEvery");
  r.config.balanceLabel = c.at("balance");
  for (const auto& m : j.value("milestones", nlohmann::json::array())) r.milestones.push_back({m[0], m[1]});
  for (const auto& w : j.at("waits")) r.waits.push_back({w[0], w[1], w[2]});
  for (const auto& p : j.at("purchases")) r.purchases.push_back({p[0], p[1], p[2], p[3]});
  for (const auto& s : j.value("samples", nlohmann::json::array())) r.samples.push_back({s[0], s[1], s[2], s[3], s[4], s[5], s[6]});
  r.finalMoney = j.at("finalMoney");
  r.earned = j.at("earned");
  r.vanEarned = j.at("vanEarned");
  r.wallSeconds = j.at("wallSeconds");
  r.gameSeconds = j.at("gameSeconds");
  r.error = j.at("error");
  return r;
}

}  // namespace sim
