// The save store under the game's load: one full save is `GameManager::AddMoney` (the game
// record and five unit records, each set and saved, through the game's own SaveData), then the
// end-of-frame commit.
//
// - FullSave/SqliteStore: the save on the calling thread, back to back, background sync running:
//   durable against a crash of the game at once, against power loss within 2 s.
// - FullSave/NaiveFiles: the baseline, each record written to a file of its own with
//   open(O_TRUNC) + write + fsync + close at every save: durable against power loss at once.
// - FullSave/SqliteWalDefault: the same-durability peer of the baseline, SQLite with its default
//   settings in WAL mode (synchronous=FULL: the WAL is synced at every commit, automatic
//   checkpoints), one transaction per save.
// - DeviceBytesPerHour/*: 5 full saves a second for a measured wall period, the kernel's
//   `write_bytes` from /proc/self/io before and after, scaled to one hour.
//
// The summary's ratios, each side by side in one run:
// - NaiveFiles / SqliteStore: what a save costs the frame with this store against the obvious
//   store; the two promise different durability, so this is the price of syncing on the frame.
// - NaiveFiles / SqliteWalDefault: one transaction instead of a file per record, at equal
//   durability (both synced before the save returns).
// - SqliteWalDefault / SqliteStore: what this store's tuning buys over SQLite's defaults: the
//   sync moved off the frame (power loss costs up to 2 s instead of nothing) and no checkpoint
//   stalls.
//
// Percentiles are counters (median_us, p999_us, max_us) and summary lines on stdout.
// TOWN_BENCH_IO_SECONDS sets the wall period of the byte measurement (default 30).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/GameManager.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/core/UnitKinds.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/Unit.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"
#include "engine/path/PathFollower.h"
#include "game/neighbourhood/Segment.h"
#include "platform/sqlite/SqliteStore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A unit whose level the benchmark sets directly.
class BenchUnit final : public game::Unit {
 public:
  explicit BenchUnit(std::string kind) : _kind(std::move(kind)) {}
  std::string_view KindName() const override { return _kind; }
  double GetMod() const override { return 1.0; }
  void SetLevel(int level) { _level = level; }

 protected:
  void UpdatePrice() override {}
  void UpdateIncome() override {}

 private:
  std::string _kind;
};

/// The van, with its level set by the benchmark; it stays inactive, as between runs.
class BenchVan final : public game::Van {
 public:
  void SetLevel(int level) { _level = level; }
};

/// The game's own save path on a store: a scene with the game manager, its save manager and
/// five bought units on their paths. One full save is `GameManager::AddMoney`, which raises the
/// money event and runs `SaveData`: the game record, then each unit's record, each set and saved.
class TownSaves {
 public:
  explicit TownSaves(engine::KeyValueStore& store) {
    auto settings = std::make_unique<game::Settings>();
    settings->housesBuyPrices.assign(16, 10.0f);
    settings->housesUpgradePrices.assign(16, 20.0f);
    game::Settings::Use(_scene, std::move(settings));
    _scene.SetStore(&store);
    engine::WorldObject& root = _scene.CreateObject("Game");
    auto& saveManager = root.AddComponent<game::SaveManager>();
    auto& map = _scene.CreateObject("Map").AddComponent<game::MapController>();
    // Sixteen lots, as in the town, so the game record has its real size.
    for (int i = 0; i < 16; ++i) {
      auto& lot = _scene.CreateObject("Lot" + std::to_string(i)).AddComponent<game::Segment>();
      lot.SetIndex(i);
      map.segments.push_back(&lot);
      _lots.push_back(&lot);
    }
    _scene.CreateObject("Monument").AddComponent<game::CentralObject>();
    auto& units = _scene.CreateObject("Units").AddComponent<game::UnitController>();
    for (std::size_t i = 0; i < game::kChainUnits.size(); ++i) {
      const std::string kind(game::kChainUnits[i].key);
      auto* unit = &AddUnitObject(kind.c_str()).AddComponent<BenchUnit>(kind);
      unit->follower = _followers.back();
      _units[i] = unit;
      units.chain.push_back(unit);
    }
    engine::WorldObject& vanObject = AddUnitObject("Van");
    _van = &vanObject.AddComponent<BenchVan>();
    _van->follower = _followers.back();
    units.van = _van;
    vanObject.SetActive(false);
    _manager = &root.AddComponent<game::GameManager>();
    _manager->saveManager = &saveManager;
    _scene.Begin();
    _scene.Step(0.02f);
  }

  /// The `n`th save of a game in play: money grows, units move along their paths, lots sell.
  void Save(size_t n) {
    for (std::size_t i = 0; i < _units.size(); ++i) _units[i]->SetLevel(1 + static_cast<int>(i) + static_cast<int>(n % 7));
    _van->SetLevel(1 + static_cast<int>(n % 6));
    for (size_t i = 0; i < _followers.size(); ++i) {
      _followers[i]->SetPosition(static_cast<double>((n * 37 + i * 11) % 1000) / 1000.0 + 1e-9 * static_cast<double>(n));
    }
    _lots[n % _lots.size()]->SetLevel(static_cast<int>(n / _lots.size()) % 3);
    _manager->AddMoney(3.75);
  }

 private:
  engine::WorldObject& AddUnitObject(const char* name) {
    engine::WorldObject& o = _scene.CreateObject(name);
    auto& path = o.AddComponent<engine::SplinePath>();
    path.points = {{-8, 0, -16}, {8, 0, -16}, {8, 0, 16}, {-8, 0, 16}};
    auto& follower = o.AddComponent<engine::PathFollower>();
    follower.path = &path;
    _followers.push_back(&follower);
    return o;
  }

  engine::Scene _scene;
  game::GameManager* _manager = nullptr;
  std::array<BenchUnit*, game::kChainUnits.size()> _units{};
  BenchVan* _van = nullptr;
  std::vector<engine::PathFollower*> _followers;
  std::vector<game::Segment*> _lots;
};

/// The naive store: every `Save` writes each record set since the last one to its own file and
/// fsyncs it before returning.
class NaiveFileStore final : public engine::KeyValueStore {
 public:
  explicit NaiveFileStore(fs::path folder) : _folder(std::move(folder)) { fs::create_directories(_folder); }

  bool HasKey(std::string_view key) const override { return _values.find(key) != _values.end(); }
  std::optional<std::string> GetString(std::string_view key) const override {
    auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
  }
  void SetString(std::string_view key, std::string_view value) override {
    _values.insert_or_assign(std::string(key), std::string(value));
    _unsaved.emplace_back(key);
  }
  void Remove(std::string_view key) override {
    _values.erase(std::string(key));
    fs::remove(_folder / std::string(key));
  }
  std::vector<std::string> Keys() const override {
    std::vector<std::string> keys;
    for (const auto& [key, value] : _values) keys.push_back(key);
    return keys;
  }
  void Save() override {
    for (const std::string& key : _unsaved) {
      auto found = _values.find(key);
      if (found == _values.end()) continue;
      const std::string& value = found->second;
      int fd = ::open((_folder / key).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      if (::write(fd, value.data(), value.size()) < 0) std::perror("naive store write");
      ::fsync(fd);
      ::close(fd);
    }
    _unsaved.clear();
  }
  bool CommitPending() override { return true; }

 private:
  fs::path _folder;
  std::map<std::string, std::string, std::less<>> _values;
  std::vector<std::string> _unsaved;
};

/// SQLite as it comes, in WAL mode: every `CommitPending` writes what was saved since the last one
/// in one transaction, synced before it returns.
class WalDefaultStore final : public engine::KeyValueStore {
 public:
  explicit WalDefaultStore(const fs::path& folder) {
    fs::create_directories(folder);
    if (sqlite3_open((folder / "save.db").c_str(), &_db) != SQLITE_OK ||
        sqlite3_exec(_db, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(_db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1, &_upsert, nullptr) !=
            SQLITE_OK) {
      std::fprintf(stderr, "WAL default store: %s\n", sqlite3_errmsg(_db));
    }
  }
  ~WalDefaultStore() override {
    sqlite3_finalize(_upsert);
    sqlite3_close(_db);
  }

  bool HasKey(std::string_view key) const override { return _values.find(key) != _values.end(); }
  std::optional<std::string> GetString(std::string_view key) const override {
    auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
  }
  void SetString(std::string_view key, std::string_view value) override {
    _values.insert_or_assign(std::string(key), std::string(value));
    _unsaved.emplace_back(key);
  }
  /// Not timed by any benchmark: removes the record at once, outside the frame's transaction.
  void Remove(std::string_view key) override {
    _values.erase(std::string(key));
    sqlite3_stmt* remove = nullptr;
    if (sqlite3_prepare_v2(_db, "DELETE FROM kv WHERE key = ?1", -1, &remove, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_step(remove);
    }
    sqlite3_finalize(remove);
  }
  std::vector<std::string> Keys() const override {
    std::vector<std::string> keys;
    for (const auto& [key, value] : _values) keys.push_back(key);
    return keys;
  }
  void Save() override {
    _pending.insert(_pending.end(), _unsaved.begin(), _unsaved.end());
    _unsaved.clear();
  }
  bool CommitPending() override {
    if (_pending.empty()) return true;
    bool ok = sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& key : _pending) {
      const std::string& value = _values.find(key)->second;
      sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_text(_upsert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
      ok = ok && sqlite3_step(_upsert) == SQLITE_DONE;
      sqlite3_reset(_upsert);
    }
    ok = sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    _pending.clear();
    return ok;
  }

 private:
  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  std::map<std::string, std::string, std::less<>> _values;
  std::vector<std::string> _unsaved;
  std::vector<std::string> _pending;
};

/// A fresh folder on a disk-backed file system: under the temporary directory unless that is a
/// tmpfs, else beside the benchmark binary.
class BenchFolder {
 public:
  BenchFolder() {
    fs::path base = fs::temp_directory_path();
    struct statfs info {};
    constexpr long kTmpfsMagic = 0x01021994;
    if (statfs(base.c_str(), &info) != 0 || info.f_type == kTmpfsMagic) {
      base = fs::read_symlink("/proc/self/exe").parent_path();
    }
    std::string pattern = (base / "town-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::perror("mkdtemp");
    _path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(_path, ignored);
  }
  const fs::path& Path() const { return _path; }

 private:
  fs::path _path;
};

struct Percentiles {
  double median = 0;
  double p999 = 0;
  double max = 0;
};

Percentiles Summarize(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  return {at(0.5), at(0.999), micros.back()};
}

int64_t ProcessWriteBytes() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value) {
    if (name == "write_bytes:") return value;
  }
  return -1;
}

std::map<std::string, Percentiles> g_saveTimes;

void ReportSaveTimes(benchmark::State& state, const std::string& name, const std::vector<double>& micros) {
  Percentiles p = Summarize(micros);
  g_saveTimes[name] = p;
  state.counters["median_us"] = p.median;
  state.counters["p999_us"] = p.p999;
  state.counters["max_us"] = p.max;
  std::printf("full save, %s: median %.1f us, p99.9 %.1f us, max %.1f us over %zu saves\n", name.c_str(), p.median,
              p.p999, p.max, micros.size());
  struct Ratio {
    const char* slow;
    const char* fast;
    const char* meaning;
  };
  for (const Ratio& r : {Ratio{"NaiveFiles", "SqliteStore", "this store against the naive files (sync on the frame)"},
                         Ratio{"NaiveFiles", "SqliteWalDefault", "one transaction against a file per record, equal durability"},
                         Ratio{"SqliteWalDefault", "SqliteStore", "this store's tuning against SQLite's WAL defaults"}}) {
    auto slow = g_saveTimes.find(r.slow);
    auto fast = g_saveTimes.find(r.fast);
    // Once, when the second of the two has been measured.
    if (slow == g_saveTimes.end() || fast == g_saveTimes.end() || (name != r.slow && name != r.fast)) continue;
    std::printf("full save, %s / %s = %.0fx at the median, %.0fx at p99.9: %s\n", r.slow, r.fast,
                slow->second.median / fast->second.median, slow->second.p999 / fast->second.p999, r.meaning);
  }
  std::fflush(stdout);
}

/// Times `iterations` full saves, each the six set+save pairs and the frame's commit.
template <class Store>
void TimeFullSaves(benchmark::State& state, Store& store, const std::string& name) {
  TownSaves town(store);
  for (size_t n = 0; n < 16; ++n) {
    town.Save(n);
    store.CommitPending();
  }
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  size_t n = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    town.Save(n++);
    bool committed = store.CommitPending();
    auto end = Clock::now();
    benchmark::DoNotOptimize(committed);
    double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  ReportSaveTimes(state, name, micros);
}

void FullSaveSqlite(benchmark::State& state) {
  BenchFolder folder;
  platform::SqliteStore store(folder.Path() / "save");
  TimeFullSaves(state, store, "SqliteStore");
}

void FullSaveNaive(benchmark::State& state) {
  BenchFolder folder;
  NaiveFileStore store(folder.Path() / "save");
  TimeFullSaves(state, store, "NaiveFiles");
}

double IoSeconds() {
  const char* text = std::getenv("TOWN_BENCH_IO_SECONDS");
  double seconds = text != nullptr ? std::atof(text) : 30.0;
  return seconds > 0 ? seconds : 30.0;
}

/// Plays `seconds` of saving at five full saves a second and reports the bytes the process
/// caused to be written, scaled to one hour.
template <class Store>
void MeasureDeviceBytes(benchmark::State& state, Store& store, const char* name) {
  TownSaves town(store);
  const auto period = std::chrono::milliseconds(200);
  const double seconds = IoSeconds();
  town.Save(0);
  store.CommitPending();
  store.Sync();
  for (auto _ : state) {
    const int64_t before = ProcessWriteBytes();
    const auto start = Clock::now();
    auto next = start;
    size_t n = 1;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
      town.Save(n++);
      store.CommitPending();
      next += period;
      std::this_thread::sleep_until(next);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t written = ProcessWriteBytes() - before;
    const double perHour = static_cast<double>(written) * 3600.0 / elapsed;
    state.counters["MB_per_hour"] = perHour / 1e6;
    state.counters["bytes_per_save"] = static_cast<double>(written) / static_cast<double>(n - 1);
    state.counters["saves"] = static_cast<double>(n - 1);
    std::printf("device bytes, %s: %lld bytes in %.1f s at 5 full saves/s = %.1f MB per hour\n", name,
                static_cast<long long>(written), elapsed, perHour / 1e6);
    std::fflush(stdout);
  }
}

void DeviceBytesSqlite(benchmark::State& state) {
  BenchFolder folder;
  platform::SqliteStore store(folder.Path() / "save");
  MeasureDeviceBytes(state, store, "SqliteStore (2 s background sync)");
}

void FullSaveWalDefault(benchmark::State& state) {
  BenchFolder folder;
  WalDefaultStore store(folder.Path() / "save");
  TimeFullSaves(state, store, "SqliteWalDefault");
}

void DeviceBytesWalDefault(benchmark::State& state) {
  BenchFolder folder;
  WalDefaultStore store(folder.Path() / "save");
  MeasureDeviceBytes(state, store, "SqliteWalDefault (synced at every commit)");
}

void DeviceBytesNaive(benchmark::State& state) {
  BenchFolder folder;
  NaiveFileStore store(folder.Path() / "save");
  MeasureDeviceBytes(state, store, "NaiveFiles");
}

BENCHMARK(FullSaveSqlite)->Name("FullSave/SqliteStore")->Iterations(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FullSaveNaive)->Name("FullSave/NaiveFiles")->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FullSaveWalDefault)->Name("FullSave/SqliteWalDefault")->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceBytesSqlite)->Name("DeviceBytesPerHour/SqliteStore")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(DeviceBytesNaive)->Name("DeviceBytesPerHour/NaiveFiles")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(DeviceBytesWalDefault)->Name("DeviceBytesPerHour/SqliteWalDefault")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
