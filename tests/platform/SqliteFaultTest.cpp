// The save store under file-system faults, through a test VFS that wraps SQLite's default one:
//
// - Faults: the k-th file operation (open, delete, access, read, write, truncate, sync, size,
//   lock, unlock) fails, once or from then on, for every k through one whole save and one whole
//   open. Afterwards a clean open finds the old state or the new one, whole, and the file is never
//   set aside as damaged.
// - Power cuts: every write goes to the page cache; the store's `Sync` puts everything on the
//   device; at a cut the device holds, for each 4 KiB page of each file, the version of its last
//   sync or any later one the kernel may have written back in between (so writes are dropped and
//   reordered, never torn). A store opened on that device finds one whole save at most one sync
//   period old.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/MemoryStore.h"
#include "game/progress/NextTown.h"
#include "platform/sqlite/SqliteStore.h"

namespace {

namespace fs = std::filesystem;
using platform::SqliteStore;
using Records = std::map<std::string, std::string>;

constexpr const char* kVfsName = "town-test-faults";
constexpr size_t kPage = 4096;

// --- the device model ---------------------------------------------------------------------------

/// What the device holds of the save folder's files, and what the kernel may write back.
class Device {
 public:
  /// A device image: each file's bytes, or nothing where the file is not on the device.
  using Image = std::map<std::string, std::optional<std::string>>;

  /// Starts tracking `paths` with their present contents on the device.
  void Track(const std::vector<fs::path>& paths) {
    _files.clear();
    for (const fs::path& path : paths) {
      File& file = _files[path.string()];
      std::error_code error;
      if (fs::exists(path, error)) file.durable = ReadAll(path);
    }
    _tracking = true;
  }
  void Stop() {
    _tracking = false;
    _files.clear();
  }
  bool Tracks(const std::string& path) const { return _tracking && _files.count(path) != 0; }

  void Write(const std::string& path, int64_t offset, const void* data, int size) {
    if (!Tracks(path)) return;
    _files[path].ops.push_back({Op::kWrite, offset, std::string(static_cast<const char*>(data), size)});
  }
  void Truncate(const std::string& path, int64_t size) {
    if (Tracks(path)) _files[path].ops.push_back({Op::kTruncate, size, {}});
  }
  void Delete(const std::string& path) {
    if (Tracks(path)) _files[path].ops.push_back({Op::kDelete, 0, {}});
  }

  /// Everything written so far is on the device.
  void SyncAll() {
    for (auto& [path, file] : _files) {
      file.durable = Current(file, file.ops.size());
      file.ops.clear();
    }
  }

  /// What a power cut now leaves on the device, drawn with `random`.
  Image Cut(std::mt19937& random) const {
    Image image;
    for (const auto& [path, file] : _files) {
      // Version v is the file after its first v writes since the sync; 0 is what the sync left.
      std::vector<std::optional<std::string>> versions;
      for (size_t v = 0; v <= file.ops.size(); ++v) versions.push_back(Current(file, v));
      auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
      // The size and existence come from one version, each page from any version.
      const std::optional<std::string>& shape = versions[pick(versions.size())];
      if (!shape) {
        image[path] = std::nullopt;
        continue;
      }
      std::string bytes(shape->size(), '\0');
      for (size_t page = 0; page * kPage < bytes.size(); ++page) {
        const std::optional<std::string>& from = versions[pick(versions.size())];
        if (!from || from->size() <= page * kPage) continue;
        const size_t n = std::min({kPage, from->size() - page * kPage, bytes.size() - page * kPage});
        bytes.replace(page * kPage, n, *from, page * kPage, n);
      }
      image[path] = std::move(bytes);
    }
    return image;
  }

  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  struct Op {
    enum Kind { kWrite, kTruncate, kDelete } kind;
    int64_t offset;  // for a truncate, the new size
    std::string data;
  };
  struct File {
    std::optional<std::string> durable;
    std::vector<Op> ops;
  };

  /// The file after the first `count` operations since its last sync.
  static std::optional<std::string> Current(const File& file, size_t count) {
    std::optional<std::string> bytes = file.durable;
    for (size_t i = 0; i < count; ++i) {
      const Op& op = file.ops[i];
      if (op.kind == Op::kDelete) {
        bytes.reset();
        continue;
      }
      if (!bytes) bytes.emplace();
      const size_t at = static_cast<size_t>(op.offset);
      if (op.kind == Op::kTruncate) {
        bytes->resize(at);
        continue;
      }
      if (bytes->size() < at + op.data.size()) bytes->resize(at + op.data.size());
      bytes->replace(at, op.data.size(), op.data);
    }
    return bytes;
  }

  bool _tracking = false;
  std::map<std::string, File> _files;
};

// --- the VFS ------------------------------------------------------------------------------------

/// The faults to inject and the device to report writes to. Used from the frame thread only.
struct Injector {
  /// File operations counted since the last `Reset`.
  int64_t ops = 0;
  /// The operation that fails (1-based); 0 for none.
  int64_t failAt = 0;
  /// Every operation from `failAt` on fails, not only that one.
  bool forever = false;
  int64_t failed = 0;
  Device device;
  /// Called before each write of a tracked file is passed on (a cut in the middle of a commit).
  std::function<void()> beforeWrite;

  void Reset(int64_t at = 0, bool always = false) {
    ops = 0;
    failAt = at;
    forever = always;
    failed = 0;
  }
  /// The operation before which the process kills itself (1-based); 0 for none.
  int64_t killAt = 0;
  bool Fail() {
    ++ops;
    if (killAt > 0 && ops == killAt) raise(SIGKILL);
    const bool fail = failAt > 0 && (forever ? ops >= failAt : ops == failAt);
    failed += fail ? 1 : 0;
    return fail;
  }
};

Injector g_injector;
sqlite3_vfs* g_base = nullptr;

/// The wrapper, with the default VFS's file right after it (SQLite allocates both at 8-byte
/// alignment).
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  char path[1024];
};
static_assert(sizeof(ShimFile) % 8 == 0);

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
const char* PathOf(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->path; }

int ShimClose(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}
int ShimRead(sqlite3_file* file, void* data, int size, sqlite3_int64 offset) {
  if (g_injector.Fail()) return SQLITE_IOERR_READ;
  return Real(file)->pMethods->xRead(Real(file), data, size, offset);
}
int ShimWrite(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset) {
  if (g_injector.Fail()) return SQLITE_IOERR_WRITE;
  if (g_injector.beforeWrite && g_injector.device.Tracks(PathOf(file))) g_injector.beforeWrite();
  const int code = Real(file)->pMethods->xWrite(Real(file), data, size, offset);
  if (code == SQLITE_OK) g_injector.device.Write(PathOf(file), offset, data, size);
  return code;
}
int ShimTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (g_injector.Fail()) return SQLITE_IOERR_TRUNCATE;
  const int code = Real(file)->pMethods->xTruncate(Real(file), size);
  if (code == SQLITE_OK) g_injector.device.Truncate(PathOf(file), size);
  return code;
}
int ShimSync(sqlite3_file* file, int flags) {
  if (g_injector.Fail()) return SQLITE_IOERR_FSYNC;
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int ShimFileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (g_injector.Fail()) return SQLITE_IOERR_FSTAT;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int ShimLock(sqlite3_file* file, int level) {
  if (g_injector.Fail()) return SQLITE_IOERR_LOCK;
  return Real(file)->pMethods->xLock(Real(file), level);
}
int ShimUnlock(sqlite3_file* file, int level) {
  if (g_injector.Fail()) return SQLITE_IOERR_UNLOCK;
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int ShimCheckReservedLock(sqlite3_file* file, int* out) {
  if (g_injector.Fail()) return SQLITE_IOERR_CHECKRESERVEDLOCK;
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int ShimFileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int ShimSectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int ShimDeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShimShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShimShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }

// Version 2: no memory-mapped reads (xFetch), which would bypass xRead.
const sqlite3_io_methods kShimMethods = {
    2,           ShimClose,        ShimRead,   ShimWrite,  ShimTruncate,  ShimSync,
    ShimFileSize, ShimLock,        ShimUnlock, ShimCheckReservedLock, ShimFileControl, ShimSectorSize,
    ShimDeviceCharacteristics, ShimShmMap, ShimShmLock, ShimShmBarrier, ShimShmUnmap, nullptr, nullptr,
};

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->base.pMethods = nullptr;
  if (g_injector.Fail()) return SQLITE_CANTOPEN;
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  std::snprintf(shim->path, sizeof shim->path, "%s", name != nullptr ? name : "");
  const int code = g_base->xOpen(g_base, name, shim->real, flags, outFlags);
  if (shim->real->pMethods != nullptr) shim->base.pMethods = &kShimMethods;
  return code;
}
int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  if (g_injector.Fail()) return SQLITE_IOERR_DELETE;
  const int code = g_base->xDelete(g_base, name, syncDir);
  if (code == SQLITE_OK) g_injector.device.Delete(name);
  return code;
}
int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  if (g_injector.Fail()) return SQLITE_IOERR_ACCESS;
  return g_base->xAccess(g_base, name, flags, out);
}
int ShimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_base->xFullPathname(g_base, name, size, out);
}
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void ShimDlError(sqlite3_vfs*, int size, char* out) { g_base->xDlError(g_base, size, out); }
void (*ShimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_base->xDlSym(g_base, handle, symbol);
}
void ShimDlClose(sqlite3_vfs*, void* handle) { g_base->xDlClose(g_base, handle); }
int ShimRandomness(sqlite3_vfs*, int size, char* out) { return g_base->xRandomness(g_base, size, out); }
int ShimSleep(sqlite3_vfs*, int micros) { return g_base->xSleep(g_base, micros); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int ShimGetLastError(sqlite3_vfs*, int size, char* out) { return g_base->xGetLastError(g_base, size, out); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_base->xCurrentTimeInt64(g_base, out); }

/// Registers the VFS (not as the default) once.
void RegisterShim() {
  static sqlite3_vfs vfs = [] {
    g_base = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_base->szOsFile;
    v.mxPathname = std::min(g_base->mxPathname, static_cast<int>(sizeof(ShimFile::path)) - 1);
    v.zName = kVfsName;
    v.xOpen = ShimOpen;
    v.xDelete = ShimDelete;
    v.xAccess = ShimAccess;
    v.xFullPathname = ShimFullPathname;
    v.xDlOpen = ShimDlOpen;
    v.xDlError = ShimDlError;
    v.xDlSym = ShimDlSym;
    v.xDlClose = ShimDlClose;
    v.xRandomness = ShimRandomness;
    v.xSleep = ShimSleep;
    v.xCurrentTime = ShimCurrentTime;
    v.xGetLastError = ShimGetLastError;
    v.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    return v;
  }();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  ASSERT_TRUE(registered);
}

// --- saves ---------------------------------------------------------------------------------------

const char* const kKeys[] = {"GameData", "Lawnmower", "Postman", "Biker", "Taxi", "Van"};

/// The records of save number `n`: the game record and five unit records.
Records SavedState(int64_t n) {
  Records records;
  records["GameData"] = nlohmann::json{{"money", static_cast<double>(n) + 0.5},
                                       {"stars", n % 7},
                                       {"centralObjectLevel", 1},
                                       {"segmentsLevels", {n % 3, n % 5, 0, 0, 0}}}
                            .dump();
  for (int unit = 1; unit < 6; ++unit) {
    records[kKeys[unit]] =
        nlohmann::json{{"position", static_cast<double>((n * 7 + unit) % 100) / 100.0}, {"level", n}}.dump();
  }
  return records;
}

void Write(SqliteStore& store, const Records& records) {
  for (const auto& [key, value] : records) {
    store.SetString(key, value);
    store.Save();
  }
}

/// Which save `store` holds whole: its number, -1 for an empty store, or nothing (with `why`)
/// when it holds anything else.
std::optional<int64_t> WholeSave(const SqliteStore& store, std::string& why) {
  std::optional<std::string> game = store.GetString("GameData");
  if (!game) {
    for (const char* key : kKeys) {
      if (store.HasKey(key)) {
        why = std::string(key) + " without GameData";
        return std::nullopt;
      }
    }
    return -1;
  }
  nlohmann::json parsed = nlohmann::json::parse(*game, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("money")) {
    why = "GameData is " + *game;
    return std::nullopt;
  }
  const auto n = static_cast<int64_t>(parsed["money"].get<double>());
  for (const auto& [key, value] : SavedState(n)) {
    if (store.GetString(key) != value) {
      why = key + " is " + store.GetString(key).value_or("missing") + ", not that of save " + std::to_string(n);
      return std::nullopt;
    }
  }
  return n;
}

class SqliteFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShim();
    g_injector.Reset();
    // Faults and the device are simulated, so a real disk adds nothing but the time of its
    // syncs: in memory where the system has it.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "town-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _root = pattern;
    _folder = _root / "save";
  }
  void TearDown() override {
    g_injector.Reset();
    g_injector.device.Stop();
    g_injector.beforeWrite = nullptr;
    fs::remove_all(_root);
  }

  static SqliteStore::Options Through() {
    SqliteStore::Options options;
    options.syncInterval = std::chrono::hours(1);
    options.vfs = kVfsName;
    return options;
  }

  /// A folder holding save `n`, written through a store closed cleanly.
  void Prepare(int64_t n) {
    fs::remove_all(_folder);
    SqliteStore store(_folder, Through());
    for (int64_t i = 0; i <= n; ++i) {
      Write(store, SavedState(i));
      ASSERT_TRUE(store.CommitPending());
    }
  }

  /// Opens the folder cleanly and gives the save it holds; fails the test when the store does not
  /// open, holds no whole save or set a file aside.
  int64_t Found(const fs::path& folder, const std::string& what) {
    testing::internal::CaptureStderr();
    int64_t found = -2;
    {
      SqliteStore store(folder);
      EXPECT_EQ(store.Status().access, SqliteStore::Access::kReady) << what << ": " << store.Status().detail;
      EXPECT_TRUE(store.IsOpen()) << what;
      std::string why;
      std::optional<int64_t> n = WholeSave(store, why);
      EXPECT_TRUE(n.has_value()) << what << ": " << why;
      if (n) found = *n;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("moved it to"), std::string::npos) << what << ": " << err;
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("save.db.corrupt-")) << what << ": " << entry.path();
    }
    return found;
  }

  fs::path _root;
  fs::path _folder;
};

/// The file operations `play` makes through the test VFS.
int64_t CountOps(const std::function<void()>& play) {
  g_injector.Reset();
  play();
  const int64_t ops = g_injector.ops;
  g_injector.Reset();
  return ops;
}

// Save 1 is in the file; the game writes save 2 while the k-th file operation of its commit
// fails. A fault that passes: the next frame's commit, with nothing new saved, writes save 2 (the
// failed one stayed pending). A disk that fails from then on: the game plays on to save 3 and
// quits, and the file keeps save 1 or save 2 whole.
TEST_F(SqliteFaultTest, AFaultAtAnyOperationOfASaveLeavesTheOldStateOrTheNew) {
  Prepare(1);
  int64_t steps = 0;
  {
    SqliteStore store(_folder, Through());
    Write(store, SavedState(2));
    steps = CountOps([&] { ASSERT_TRUE(store.CommitPending()); });
  }
  ASSERT_GT(steps, 0);
  testing::internal::CaptureStderr();
  int64_t failed = 0;
  for (const bool forever : {false, true}) {
    for (int64_t k = 1; k <= steps; ++k) {
      const std::string what = std::string(forever ? "for ever" : "once") + " from operation " + std::to_string(k) +
                               " of " + std::to_string(steps);
      Prepare(1);
      {
        SqliteStore store(_folder, Through());
        Write(store, SavedState(2));
        g_injector.Reset(k, forever);
        failed += store.CommitPending() ? 0 : 1;
        EXPECT_GT(g_injector.failed, 0) << what;
        if (forever) {
          Write(store, SavedState(3));
          EXPECT_FALSE(store.CommitPending()) << what;
        } else {
          EXPECT_TRUE(store.CommitPending()) << what << ": the commit after a passing fault";
        }
      }  // Destroyed with the fault still in force.
      g_injector.Reset();
      const std::string err = testing::internal::GetCapturedStderr();
      const int64_t found = Found(_folder, what);
      if (forever) {
        EXPECT_TRUE(found == 1 || found == 2) << what << ": save " << found;
      } else {
        EXPECT_EQ(found, 2) << what;
      }
      testing::internal::CaptureStderr();
    }
  }
  testing::internal::GetCapturedStderr();
  RecordProperty("fault_points_per_save", static_cast<int>(steps));
  std::printf("a save makes %lld file operations; %lld of %lld faulted commits failed\n",
              static_cast<long long>(steps), static_cast<long long>(failed), static_cast<long long>(2 * steps));
}

// The collect of money earned while away: one commit writes the game record with the money paid
// and the device's last-seen record with nothing owed. A fault at any operation of that commit,
// once or for ever, leaves the money owed or paid, never both and never neither.
TEST_F(SqliteFaultTest, AFaultAtAnyOperationOfTheCollectPaysOnceOrNotYet) {
  constexpr double kMoney = 1000.0;
  constexpr double kOwed = 5000.0;
  auto game = [](double money) { return nlohmann::json{{"money", money}, {"stars", 0}, {"centralObjectLevel", 0}}.dump(); };
  auto seen = [](double owed) { return nlohmann::json{{"seen", 1798761600.0}, {"owed", owed}, {"owedFor", 3600.0}}.dump(); };
  auto prepare = [&] {
    fs::remove_all(_folder);
    SqliteStore store(_folder, Through());
    Write(store, {{"GameData", game(kMoney)}, {"LastSeen", seen(kOwed)}});
    ASSERT_TRUE(store.CommitPending());
  };
  auto collect = [&](SqliteStore& store) { Write(store, {{"GameData", game(kMoney + kOwed)}, {"LastSeen", seen(0.0)}}); };
  prepare();
  int64_t steps = 0;
  {
    SqliteStore store(_folder, Through());
    collect(store);
    steps = CountOps([&] { ASSERT_TRUE(store.CommitPending()); });
  }
  ASSERT_GT(steps, 0);
  int paid = 0;
  int owed = 0;
  testing::internal::CaptureStderr();
  for (const bool forever : {false, true}) {
    for (int64_t k = 1; k <= steps; ++k) {
      const std::string what = std::string(forever ? "for ever" : "once") + " from operation " + std::to_string(k);
      prepare();
      {
        SqliteStore store(_folder, Through());
        collect(store);
        g_injector.Reset(k, forever);
        store.CommitPending();
        if (!forever) {
          EXPECT_TRUE(store.CommitPending()) << what << ": the commit after a passing fault";
        }
      }
      g_injector.Reset();
      SqliteStore reopened(_folder);
      ASSERT_TRUE(reopened.IsOpen()) << what;
      const nlohmann::json g = nlohmann::json::parse(reopened.GetString("GameData").value_or("{}"), nullptr, false);
      const nlohmann::json l = nlohmann::json::parse(reopened.GetString("LastSeen").value_or("{}"), nullptr, false);
      ASSERT_TRUE(g.contains("money") && l.contains("owed")) << what;
      EXPECT_EQ(g["money"].get<double>() + l["owed"].get<double>(), kMoney + kOwed) << what;
      (l["owed"].get<double>() == 0.0 ? paid : owed) += 1;
      if (!forever) {
        EXPECT_EQ(l["owed"].get<double>(), 0.0) << what << ": the retried commit paid it";
      }
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(owed, 0) << "some faults that last must leave it owed";
  std::printf("a collect makes %lld file operations; faulted: %d paid, %d still owed\n", static_cast<long long>(steps), paid,
              owed);
}

// The store opens on save 1 while the k-th file operation of the open fails, once or for ever,
// after a clean close and after a crash (a WAL holding the last commit). A store that reports
// itself ready holds save 1 whole; the game then writes save 2. A clean open afterwards finds
// save 1 or save 2, and save 2 whenever the first store was ready and the fault had passed.
TEST_F(SqliteFaultTest, AFaultAtAnyOperationOfAnOpenLeavesTheSaveWhole) {
  struct Start {
    const char* name;
    std::function<void()> make;
  };
  const Start starts[] = {
      {"closed cleanly", [this] { Prepare(1); }},
      {"after a crash",
       [this] {
         Prepare(0);
         pid_t child = fork();
         ASSERT_GE(child, 0);
         if (child == 0) {
           SqliteStore store(_folder, Through());
           Write(store, SavedState(1));
           _exit(store.CommitPending() ? 0 : 1);  // No destructor: the game dies here.
         }
         int status = 0;
         ASSERT_EQ(waitpid(child, &status, 0), child);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         ASSERT_TRUE(fs::exists(_folder / "save.db-wal"));
       }},
  };
  for (const Start& start : starts) {
    start.make();
    const int64_t steps = CountOps([&] { SqliteStore store(_folder, Through()); });
    ASSERT_GT(steps, 0);
    int64_t unavailable = 0;
    for (const bool forever : {false, true}) {
      for (int64_t k = 1; k <= steps; ++k) {
        const std::string what = std::string(start.name) + ", " + (forever ? "for ever" : "once") +
                                 " from operation " + std::to_string(k) + " of " + std::to_string(steps);
        start.make();
        bool ready = false;
        testing::internal::CaptureStderr();
        {
          g_injector.Reset(k, forever);
          SqliteStore store(_folder, Through());
          ready = store.Status().access == SqliteStore::Access::kReady;
          unavailable += ready ? 0 : 1;
          if (ready) {
            std::string why;
            EXPECT_EQ(WholeSave(store, why), std::optional<int64_t>(1)) << what << ": " << why;
          }
          Write(store, SavedState(2));
          store.CommitPending();
        }
        g_injector.Reset();
        testing::internal::GetCapturedStderr();
        const int64_t found = Found(_folder, what);
        if (ready && !forever) {
          EXPECT_EQ(found, 2) << what;
        } else {
          EXPECT_TRUE(found == 1 || found == 2) << what << ": save " << found;
        }
      }
    }
    std::printf("an open %s makes %lld file operations; %lld of %lld faulted opens were unavailable\n", start.name,
                static_cast<long long>(steps), static_cast<long long>(unavailable),
                static_cast<long long>(2 * steps));
  }
}

int PowerCutSaves() {
  const char* saves = std::getenv("TOWN_STORE_POWER_CUT_SAVES");
  return saves != nullptr ? std::max(1, std::atoi(saves)) : 300;
}

// The game saves five times a second of play and the store syncs every two seconds (ten saves).
// Power is cut at random moments: in the middle of a commit (before any of its writes) and between
// commits, several cuts drawn for each. Every cut leaves one whole save, no older than the last
// sync and no newer than the one being written: at most 2 s of play and the save in flight lost.
TEST_F(SqliteFaultTest, APowerCutLeavesAWholeSaveAtMostOneSyncOld) {
  constexpr int kSavesPerSync = 10;
  constexpr double kSecondsPerSave = 0.2;
  std::mt19937 random(2024);
  const fs::path cutFolder = _root / "cut";
  int64_t lastSynced = 0;
  int64_t writing = 0;
  int cuts = 0;
  int64_t mostLost = 0;
  std::vector<std::pair<Device::Image, int64_t>> pending;

  auto check = [&](const Device::Image& image, int64_t newest, int64_t synced) {
    fs::remove_all(cutFolder);
    fs::create_directories(cutFolder);
    for (const auto& [path, bytes] : image) {
      if (!bytes) continue;
      std::ofstream out(cutFolder / fs::path(path).filename(), std::ios::binary);
      out << *bytes;
    }
    const std::string what = "cut " + std::to_string(cuts) + " while save " + std::to_string(newest) +
                             " was newest, save " + std::to_string(synced) + " synced";
    const int64_t found = Found(cutFolder, what);
    EXPECT_GE(found, synced) << what;
    EXPECT_LE(found, newest) << what;
    mostLost = std::max(mostLost, newest - found);
    ++cuts;
  };

  {
    SqliteStore store(_folder, Through());
    Write(store, SavedState(0));
    ASSERT_TRUE(store.CommitPending());
    store.Sync();
    g_injector.device.Track({_folder / "save.db", _folder / "save.db-wal"});
    // A cut before a write of the commit: the images are checked once the commit has returned, so
    // that no other store runs inside this one's file operation.
    g_injector.beforeWrite = [&] {
      if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
        pending.emplace_back(g_injector.device.Cut(random), writing);
      }
    };
    const int saves = PowerCutSaves();
    for (int64_t n = 1; n <= saves; ++n) {
      writing = n;
      Write(store, SavedState(n));
      ASSERT_TRUE(store.CommitPending());
      for (auto& [image, newest] : pending) check(image, newest, lastSynced);
      pending.clear();
      for (int i = 0; i < 3; ++i) check(g_injector.device.Cut(random), n, lastSynced);
      if (n % kSavesPerSync == 0) {
        store.Sync();
        g_injector.device.SyncAll();
        lastSynced = n;
      }
    }
    g_injector.beforeWrite = nullptr;
    g_injector.device.Stop();
  }
  std::printf("%d power cuts over %d saves: at most %lld saves (%.1f s of play) lost\n", cuts, PowerCutSaves(),
              static_cast<long long>(mostLost), static_cast<double>(mostLost) * kSecondsPerSave);
  EXPECT_LE(static_cast<double>(mostLost) * kSecondsPerSave, 2.0 + kSecondsPerSave + 1e-9);
}

// --- founding a town ---------------------------------------------------------------------------

/// A finished first town, and what founding the second one leaves in its store.
Records FinishedTown() {
  Records records = SavedState(40);
  records["GameData"] = R"({"money":123456789.5,"stars":12,"centralObjectLevel":8,"segmentsLevels":[2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2],"starsInTown":1})";
  records["Preferences"] = R"({"sound":false,"music":true,"haptics":true,"batterySaver":false})";
  return records;
}

Records FoundedTown() {
  const Records finished = FinishedTown();
  engine::MemoryStore store(engine::MemoryStore::Records(finished.begin(), finished.end()));
  EXPECT_TRUE(game::CommitNextTown(store, 2));
  return Records(store.Committed().begin(), store.Committed().end());
}

Records Everything(const SqliteStore& store) {
  Records records;
  for (const std::string& key : store.Keys()) records[key] = store.GetString(key).value_or("");
  return records;
}

/// "old", "new", or what the folder holds that is neither town whole.
std::string WhichTown(const fs::path& folder) {
  testing::internal::CaptureStderr();
  Records found;
  std::string status;
  {
    SqliteStore store(folder);
    if (store.Status().access != SqliteStore::Access::kReady) status = "not ready: " + store.Status().detail;
    found = Everything(store);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  if (!status.empty()) return status;
  if (err.find("moved it to") != std::string::npos) return "set aside: " + err;
  if (found == FinishedTown()) return "old";
  if (found == FoundedTown()) return "new";
  std::string mix = "a mix:";
  for (const auto& [key, value] : found) mix += " " + key;
  return mix;
}

// The founding commit (the old town's records removed, the new number written) while the k-th
// file operation fails, once or for ever: a clean open afterwards finds the finished town or the
// new one whole, and the new one whenever the fault passed (the founding stayed pending whole).
TEST_F(SqliteFaultTest, AFaultAtAnyOperationOfAFoundingLeavesTheOldTownOrTheNew) {
  const auto prepare = [this] {
    fs::remove_all(_folder);
    SqliteStore store(_folder, Through());
    Write(store, FinishedTown());
    ASSERT_TRUE(store.CommitPending());
  };
  prepare();
  int64_t steps = 0;
  {
    SqliteStore store(_folder, Through());
    steps = CountOps([&] { ASSERT_TRUE(game::CommitNextTown(store, 2)); });
  }
  ASSERT_GT(steps, 0);
  int64_t failed = 0;
  for (const bool forever : {false, true}) {
    for (int64_t k = 1; k <= steps; ++k) {
      const std::string what = std::string(forever ? "for ever" : "once") + " from operation " + std::to_string(k) +
                               " of " + std::to_string(steps);
      prepare();
      testing::internal::CaptureStderr();
      {
        SqliteStore store(_folder, Through());
        g_injector.Reset(k, forever);
        failed += game::CommitNextTown(store, 2) ? 0 : 1;
        EXPECT_GT(g_injector.failed, 0) << what;
        if (!forever) {
          EXPECT_TRUE(store.CommitPending()) << what << ": the commit after a passing fault";
        }
      }
      g_injector.Reset();
      testing::internal::GetCapturedStderr();
      const std::string found = WhichTown(_folder);
      if (forever) {
        EXPECT_TRUE(found == "old" || found == "new") << what << ": " << found;
      } else {
        EXPECT_EQ(found, "new") << what;
      }
    }
  }
  std::printf("a founding makes %lld file operations; %lld of %lld faulted foundings failed\n",
              static_cast<long long>(steps), static_cast<long long>(failed), static_cast<long long>(2 * steps));
}

// A game killed at a random moment of its founding: the next start finds the old town or the new.
TEST_F(SqliteFaultTest, AGameKilledWhileItFoundsATownLeavesTheOldTownOrTheNew) {
  std::mt19937 random(17);
  const auto prepare = [this] {
    fs::remove_all(_folder);
    SqliteStore store(_folder);
    Write(store, FinishedTown());
    ASSERT_TRUE(store.CommitPending());
  };
  // Kills are spread over twice the time the founding takes here, so they land before, in and
  // after its commit whatever the machine's speed.
  prepare();
  useconds_t window = 0;
  {
    SqliteStore store(_folder);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(game::CommitNextTown(store, 2));
    window = static_cast<useconds_t>(
        2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() + 20);
  }
  int old = 0, founded = 0;
  for (int round = 0; round < 40; ++round) {
    prepare();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      SqliteStore store(_folder);
      const char go = 1;
      if (write(ready[1], &go, 1) != 1) _exit(2);
      game::CommitNextTown(store, 2);
      for (;;) pause();  // Killed here, if not before.
    }
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    usleep(std::uniform_int_distribution<useconds_t>(0, window)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string found = WhichTown(_folder);
    EXPECT_TRUE(found == "old" || found == "new") << "round " << round << ": " << found;
    (found == "old" ? old : founded) += 1;
  }
  // And a kill just before each file operation of the founding's commit, one after the other.
  prepare();
  int64_t steps = 0;
  {
    SqliteStore store(_folder, Through());
    steps = CountOps([&] { ASSERT_TRUE(game::CommitNextTown(store, 2)); });
  }
  ASSERT_GT(steps, 0);
  for (int64_t k = 1; k <= steps; ++k) {
    prepare();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SqliteStore store(_folder, Through());
      g_injector.Reset();
      g_injector.killAt = k;
      game::CommitNextTown(store, 2);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "operation " << k;
    const std::string found = WhichTown(_folder);
    EXPECT_TRUE(found == "old" || found == "new") << "killed before operation " << k << " of " << steps << ": " << found;
    (found == "old" ? old : founded) += 1;
  }
  std::printf("40 kills within %u us of a founding and one before each of its %lld file operations: %d left the old "
              "town, %d the new one\n",
              static_cast<unsigned>(window), static_cast<long long>(steps), old, founded);
}

// Power cut before any write of the founding commit, or after it before and after its sync: the
// device holds the old town or the new one whole, and the new one once the sync is done.
TEST_F(SqliteFaultTest, APowerCutDuringAFoundingLeavesTheOldTownOrTheNew) {
  std::mt19937 random(29);
  const fs::path cutFolder = _root / "cut";
  std::vector<Device::Image> during;
  std::map<std::string, int> seen;
  auto check = [&](const Device::Image& image, bool synced, const std::string& what) {
    fs::remove_all(cutFolder);
    fs::create_directories(cutFolder);
    for (const auto& [path, bytes] : image) {
      if (!bytes) continue;
      std::ofstream out(cutFolder / fs::path(path).filename(), std::ios::binary);
      out << *bytes;
    }
    const std::string found = WhichTown(cutFolder);
    if (synced) {
      EXPECT_EQ(found, "new") << what;
    } else {
      EXPECT_TRUE(found == "old" || found == "new") << what << ": " << found;
    }
    ++seen[found];
  };
  for (int round = 0; round < 20; ++round) {
    fs::remove_all(_folder);
    SqliteStore store(_folder, Through());
    Write(store, FinishedTown());
    ASSERT_TRUE(store.CommitPending());
    store.Sync();
    g_injector.device.Track({_folder / "save.db", _folder / "save.db-wal"});
    g_injector.beforeWrite = [&] { during.push_back(g_injector.device.Cut(random)); };
    ASSERT_TRUE(game::CommitNextTown(store, 2));
    g_injector.beforeWrite = nullptr;
    for (const Device::Image& image : during) check(image, false, "round " + std::to_string(round) + ", in the commit");
    during.clear();
    for (int i = 0; i < 3; ++i) check(g_injector.device.Cut(random), false, "after the commit");
    store.Sync();
    g_injector.device.SyncAll();
    check(g_injector.device.Cut(random), true, "after the sync");
    g_injector.device.Stop();
  }
  std::printf("power cuts during foundings: %d left the old town, %d the new one\n", seen["old"], seen["new"]);
}

}  // namespace
