#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <mutex>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/common/Session.h"
#include "apps/town-sim/Player.h"
#include "apps/town-sim/Sim.h"
#include "apps/town-sim/Town.h"
#include "engine/core/DataError.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/MemoryStore.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/core/UnitKinds.h"
#include "platform/headless/FrameDriver.h"
#include "platform/headless/SetClock.h"

namespace sim {

const char* StrategyName(Strategy s) {
  switch (s) {
    case Strategy::Cheapest: return "cheapest";
    case Strategy::IncomePerCost: return "income-per-cost";
    case Strategy::Casual: return "casual";
    case Strategy::Visiting: return "visiting";
  }
  return "?";
}

std::optional<Strategy> ParseStrategy(const std::string& name) {
  for (Strategy s : {Strategy::Cheapest, Strategy::IncomePerCost, Strategy::Casual, Strategy::Visiting}) {
    if (name == StrategyName(s)) return s;
  }
  return std::nullopt;
}

// Returns a pointer into `milestones`, valid only until that vector changes.
const Milestone* RunResult::Find(const std::string& name) const {
  for (const Milestone& m : milestones) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// Gives -1 both for a milestone not reached and for a name that isn't in the list, so callers
// can't tell the two apart here.
double RunResult::TimeOf(const std::string& name) const {
  const Milestone* m = Find(name);
  return m != nullptr ? m->time : -1.0;
}

namespace {

constexpr double kDay = 24 * 3600.0;

/// Watches the town after every frame: milestones, purchases, waits, samples and the money
/// earned (all of it and the van's).
class Recorder {
 public:
  explicit Recorder(RunResult& result) : _r(result) {
    for (const game::UnitKind& u : game::kChainUnits) _r.milestones.push_back({std::string(u.name)});
    for (int n : {4, 8, 12, 16}) _r.milestones.push_back({"lots " + std::to_string(n)});
    for (int n : {1, 4, 8, 12, 16}) _r.milestones.push_back({"upgrades " + std::to_string(n)});
    for (int l = 1; l <= 8; ++l) _r.milestones.push_back({"monument " + std::to_string(l)});
    for (int v = 1; v <= 7; ++v) _r.milestones.push_back({"van run " + std::to_string(v)});
    _r.milestones.insert(_r.milestones.begin(), Milestone{"first purchase"});
    _r.towns.push_back({1, 0.0, -1.0});
  }
  ~Recorder() { Unwatch(); }

  /// Watches a town: the first, or one founded at `now` (its counts start again; the
  /// milestones stay the first town's).
  void Watch(Town& town, const Player& player, double now) {
    Unwatch();
    _town = &town;
    _player = &player;
    if (now > 0.0) _r.towns.push_back({static_cast<int>(_r.towns.size()) + 1, now, -1.0});
    _lastMoney = town.Money();
    town.Game().OnMoneyUpdate.Add(engine::Delegate<void()>::Keyed(this, [this] { MoneyChanged(); }));
    _units.fill(0);
    _lots = _upgrades = _monument = _vanRuns = 0;
    _vanRunning = false;
  }
  void Unwatch() {
    if (_town != nullptr) _town->Game().OnMoneyUpdate.Remove(engine::Delegate<void()>::Keyed(this, {}));
    _town = nullptr;
  }

  /// After every frame, with the time of the run.
  void AfterFrame(double now) {
    for (std::size_t i = 0; i < game::kChainUnits.size(); ++i) {
      const int level = _town->UnitLevel(static_cast<int>(i));
      while (_units[i] < level) {
        const int l = ++_units[i];
        const std::string name(game::kChainUnits[i].name);
        Bought(now, l == 1 ? name : name + " level " + std::to_string(l));
        if (l == 1) Reach(name, now);
      }
    }
    while (_lots < _town->BoughtLots()) {
      ++_lots;
      Bought(now, "lot");
      if (_lots % 4 == 0) Reach("lots " + std::to_string(_lots), now);
    }
    while (_upgrades < _town->UpgradedLots()) {
      ++_upgrades;
      Bought(now, "upgrade");
      if (_upgrades == 1 || _upgrades % 4 == 0) Reach("upgrades " + std::to_string(_upgrades), now);
    }
    while (_monument < _town->MonumentLevel()) {
      ++_monument;
      Bought(now, "monument level " + std::to_string(_monument), true);
      Reach("monument " + std::to_string(_monument), now);
    }
    while (_vanRuns < _town->VanLevel()) {
      ++_vanRuns;
      Reach("van run " + std::to_string(_vanRuns), now);
    }
    _vanRunning = _town->VanActive();
    if (_r.towns.back().complete < 0.0 && _town->Complete()) _r.towns.back().complete = now;
    TrackWait(now);
    if (now + 1e-9 >= _nextSample) TakeSample(now);
  }

  void Finish(double now) {
    if (_waitStart >= 0.0) _r.waits.push_back({_waitStart, now - _waitStart, ""});
    TakeSample(now);
    _r.finalMoney = _town->Money();
    _r.earned = _earned;
    _r.vanEarned = _vanEarned;
    _r.gameSeconds = now;
  }

 private:
  void MoneyChanged() {
    const double money = _town->Money();
    const double delta = money - _lastMoney;
    _lastMoney = money;
    if (delta <= 0.0) return;
    _earned += delta;
    // A van payout is its level's income exactly, without lot factor or percent.
    if (_vanRunning && delta == static_cast<double>(static_cast<float>(_town->Balance().GetVanIncome(_town->VanLevel())))) {
      _vanEarned += delta;
    }
  }

  // Only the first call for a name sets its time; later calls and unknown names change nothing.
  // That lets `Bought` report "first purchase" every time.
  void Reach(const std::string& name, double now) {
    for (Milestone& m : _r.milestones) {
      if (m.name == name && m.time < 0.0) m.time = now;
    }
  }

  void Bought(double now, const std::string& what, bool stars = false) {
    Reach("first purchase", now);
    double price = 0.0;
    for (const Offer& o : _player->Offers()) {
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
    for (const Offer& o : _player->Offers()) {
      if (o.kind != Offer::Kind::Unit && o.kind != Offer::Kind::Lot) continue;
      if (o.clickable) affordable = true;
      if (nearest == nullptr || o.price < nearest->price) nearest = &o;
    }
    // A purchase just made empties the offers for a frame; that is no wait.
    const bool waiting = _player->Present() && !affordable && !_town->UnitPurchasePending();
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
    s.money = _town->Money();
    s.earned = _earned;
    s.earnedPerSecond = span > 0.0 ? (_earned - _lastEarned) / span : 0.0;
    s.vanPerSecond = span > 0.0 ? (_vanEarned - _lastVan) / span : 0.0;
    s.stars = _town->Stars();
    s.purchases = static_cast<int>(_r.purchases.size());
    _r.samples.push_back(s);
    _lastSampleTime = now;
    _lastEarned = _earned;
    _lastVan = _vanEarned;
    _nextSample = now + kSampleSeconds;
  }

  RunResult& _r;
  Town* _town = nullptr;
  const Player* _player = nullptr;
  std::array<int, game::kChainUnits.size()> _units{};
  int _lots = 0, _upgrades = 0, _monument = 0, _vanRuns = 0;
  bool _vanRunning = false;
  double _lastMoney = 0.0, _earned = 0.0, _vanEarned = 0.0;
  double _waitStart = -1.0;
  std::string _waitingFor;
  double _nextSample = 0.0, _lastSampleTime = 0.0, _lastEarned = 0.0, _lastVan = 0.0;
};

}  // namespace

std::vector<std::pair<double, double>> VisitTimes(const VisitSchedule& schedule, double days, std::uint64_t seed) {
  std::vector<std::pair<double, double>> out;
  std::mt19937_64 rng(seed * 0xD1B54A32D192ED03ull + 11);
  std::uniform_real_distribution<double> jitter(-schedule.jitter, schedule.jitter);
  const double end = days * kDay;
  for (int day = 0; day * kDay < end; ++day) {
    for (double t : schedule.times) {
      double start = day * kDay + t + jitter(rng);
      // Visits never overlap, whatever the schedule and the draws.
      if (!out.empty()) start = std::max(start, out.back().first + out.back().second);
      if (start + schedule.length > end) return out;
      out.emplace_back(start, schedule.length);
    }
  }
  return out;
}

int DayOf(double seconds) { return static_cast<int>(std::floor(seconds / kDay)) + 1; }

namespace {

/// The platform's side of a founding: the game asks for the town to be loaded again.
class ReloadRequest final : public engine::SaveExchange {
 public:
  void OfferExport(const std::string&) override {}
  void RequestImport(std::function<void(const std::string&)>) override {}
  void RefuseImport(const std::string&) override {}
  void RequestReload() override { requested = true; }
  bool requested = false;
};

/// One game of the run: the session of the town being played, its frame driver, and the
/// player and its view of the town. A founding loads the new town from the saved records, as
/// the game does.
class Game {
 public:
  Game(const RunConfig& config, platform::SetClock& clock) : _config(config), _clock(clock) {
    _options.assetDir = config.assetDir;
    _options.balanceFile = config.balanceFile;
    _options.seed = config.seed;
    _options.screen = {540.0f, 960.0f};
    // The wall clock is the simulator's: it moves with the frames and jumps over the time away,
    // never with the real time.
    _options.clock = &clock;
    Open(std::make_unique<engine::MemoryStore>());
    _player = std::make_unique<Player>(*_town, *_driver, config);
  }

  engine::Scene& Scene() { return _session->GetScene(); }
  app::Session& GetSession() { return *_session; }
  platform::FrameDriver& Driver() { return *_driver; }
  Town& GetTown() { return *_town; }
  Player& GetPlayer() { return *_player; }

  /// Ends the session and opens the town again from what it committed, as a restart does.
  void Reload() {
    _session->Shutdown();
    auto& memory = static_cast<engine::MemoryStore&>(_session->Store());
    auto store = std::make_unique<engine::MemoryStore>(memory.Committed());
    _town.reset();
    _driver.reset();
    _session.reset();
    Open(std::move(store));
    _player->Rebind(*_town, *_driver);
  }

  /// The game is hidden (a phone put away) until the wall clock reads `until`, and comes back:
  /// the pause with its commit, the clock moved on, the return, which prices the time away.
  void AwayUntil(double until) { _driver->Away(until - _clock.NowUtc()); }

  void Shutdown() { _session->Shutdown(); }

  /// The town founded the next one and asks to be loaded again.
  bool FoundingDone() const { return _reload.requested; }

 private:
  void Open(std::unique_ptr<engine::KeyValueStore> store) {
    // Loading touches the process's asset root: one town loads at a time, then all play at once.
    static std::mutex loading;
    {
      std::lock_guard<std::mutex> lock(loading);
      _session = std::make_unique<app::Session>(_options, std::move(store));
    }
    _driver = std::make_unique<platform::FrameDriver>(_session->GetScene(), _config.dt);
    _driver->FollowClock(&_clock);
    // Only a game across towns founds one: the first town's runs stay as they always were.
    _reload.requested = false;
    if (_config.towns > 1) _session->GetScene().SetSaveExchange(&_reload);
    _driver->Step();  // the start-up frame: the game loads
    _town = std::make_unique<Town>(_session->GetScene());
  }

  const RunConfig& _config;
  platform::SetClock& _clock;
  app::SessionOptions _options;
  std::unique_ptr<app::Session> _session;
  std::unique_ptr<platform::FrameDriver> _driver;
  std::unique_ptr<Town> _town;
  std::unique_ptr<Player> _player;
  ReloadRequest _reload;
};

/// The active players: frames from the start to the end of the run, founding towns up to the
/// config's last and ending when that one is complete.
void PlayActive(const RunConfig& config, Game& game, Recorder& recorder, RunResult& result,
                const std::function<void(double)>& progress) {
  game.GetPlayer().SetMayFound(config.towns > 1);
  recorder.Watch(game.GetTown(), game.GetPlayer(), 0.0);
  double nextProgress = 60.0;
  // The run's time: the scene's, plus that of the towns before it (a founding starts a session).
  double before = 0.0;
  auto now = [&] { return before + game.Scene().Time(); };
  while (now() + config.dt * 0.5 < config.seconds) {
    game.GetPlayer().Act();
    game.Driver().Step();
    recorder.AfterFrame(now());
    if (game.FoundingDone()) {
      before = now();
      recorder.Unwatch();  // the old town goes with its session
      game.Reload();
      recorder.Watch(game.GetTown(), game.GetPlayer(), before);
      game.GetPlayer().SetMayFound(static_cast<int>(result.towns.size()) < config.towns);
    }
    if (progress && now() >= nextProgress) {
      progress(now());
      nextProgress += 60.0;
    }
    if (config.towns > 1 && static_cast<int>(result.towns.size()) >= config.towns && result.towns.back().complete >= 0.0) {
      break;
    }
  }
  recorder.Finish(now());
}

/// The visiting player: frames only during its visits; between them the game is hidden and
/// the wall clock jumps to the next visit.
void PlayVisits(const RunConfig& config, const std::vector<std::pair<double, double>>& times, Game& game,
                Recorder& recorder, RunResult& result, const std::function<void(double)>& progress) {
  Player& player = game.GetPlayer();
  player.SetMayFound(config.towns > 1);
  double now = times.empty() ? 0.0 : times.front().first;
  recorder.Watch(game.GetTown(), player, 0.0);
  result.towns.front().founded = now;  // the game is first opened at the first visit
  for (std::size_t v = 0; v < times.size(); ++v) {
    Visit visit;
    visit.start = times[v].first;
    visit.length = times[v].second;
    visit.away = v == 0 ? 0.0 : visit.start - now;
    now = visit.start;
    if (v > 0) game.AwayUntil(platform::SetClock::kDefaultNow + now);
    const std::size_t purchasesBefore = result.purchases.size();
    const double collectedBefore = player.Collected();
    const int starsBefore = player.CollectedStars();
    player.BeginVisit();
    const long frames = std::lround(visit.length / config.dt);
    for (long f = 0; f < frames; ++f) {
      player.Act();
      game.Driver().Step();
      now = visit.start + static_cast<double>(f + 1) * config.dt;
      recorder.AfterFrame(now);
      if (game.FoundingDone()) {
        recorder.Unwatch();  // the old town goes with its session
        game.Reload();
        recorder.Watch(game.GetTown(), game.GetPlayer(), now);
        player.SetMayFound(static_cast<int>(result.towns.size()) < config.towns);
      }
    }
    player.EndVisit();
    game.Driver().Step();  // the frame that lifts the finger
    visit.collected = player.Collected() - collectedBefore;
    visit.collectedStars = player.CollectedStars() - starsBefore;
    visit.monument = game.GetTown().MonumentLevel();
    visit.stars = game.GetTown().Stars();
    visit.purchases = static_cast<int>(result.purchases.size() - purchasesBefore);
    visit.town = static_cast<int>(result.towns.size());
    result.visits.push_back(visit);
    if (progress) progress(now);
  }
  recorder.Finish(now);
}

}  // namespace

RunResult Simulate(const RunConfig& config, const std::function<void(double)>& progress) {
  const auto wallStart = std::chrono::steady_clock::now();
  RunResult result;
  result.config = config;
  std::vector<std::pair<double, double>> visits;
  if (config.strategy == Strategy::Visiting) {
    visits = VisitTimes(config.schedule, config.seconds / kDay, config.seed);
  }
  // The visiting player first opens the game at its first visit.
  platform::SetClock clock(platform::SetClock::kDefaultNow + (visits.empty() ? 0.0 : visits.front().first));
  Game game(config, clock);
  {
    Recorder recorder(result);
    if (config.strategy == Strategy::Visiting) {
      PlayVisits(config, visits, game, recorder, result, progress);
    } else {
      PlayActive(config, game, recorder, result, progress);
    }
  }
  game.Shutdown();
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
  // Runs across towns and days only: the reports of a first town stay as they were.
  if (c.towns > 1 || c.strategy == Strategy::Visiting) {
    j["config"]["towns"] = c.towns;
    for (const TownRecord& t : r.towns) j["towns"].push_back({t.number, t.founded, t.complete});
    j["visits"] = nlohmann::json::array();
    for (const Visit& v : r.visits) {
      j["visits"].push_back({v.start, v.length, v.away, v.collected, v.collectedStars, v.purchases, v.town, v.monument, v.stars});
    }
  }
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
  r.config.towns = c.value("towns", 1);
  for (const auto& t : j.value("towns", nlohmann::json::array())) r.towns.push_back({t[0], t[1], t[2]});
  for (const auto& v : j.value("visits", nlohmann::json::array())) {
    r.visits.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
  }
  return r;
}

}  // namespace sim
