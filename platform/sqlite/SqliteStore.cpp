// How the save store uses SQLite, and what survives what.
//
// Settings (measured with bench/SaveBench.cpp):
// - page_size=2048 and a WITHOUT ROWID table: the records (a few hundred bytes in all) live in the
//   table's root page, page 2, so a commit changes exactly that one page, and the whole file is
//   the first 4 KiB OS page.
// - journal_mode=WAL, and every commit is checkpointed into the database file right after it is
//   written (our WAL hook), so the next commit finds the WAL fully copied and restarts it from its
//   start: one frame (24-byte header and the page) after the 32-byte WAL header, inside the
//   WAL's first OS page. journal_size_limit=4096 cuts a WAL that grew (the file's creation, or a
//   checkpoint that failed) back to that one page. The kernel's `write_bytes` counts a page each
//   time it goes from clean to dirty, so between two syncs the store costs those two pages, 8 KiB,
//   however often the game saves: 14.7 MB an hour at one sync every 2 s (a little more when the
//   kernel's own writeback cleans the pages between two syncs).
// - locking_mode=EXCLUSIVE: the WAL index lives in the heap instead of a mapped -shm file (whose
//   pages every commit would dirty too), no file locks are taken per transaction, and no other
//   process can open the save while the game runs.
// - synchronous=OFF: SQLite never syncs. A background thread fdatasyncs the WAL and then the
//   database file at most every `syncInterval` (2 s), when something was committed since its last
//   sync; `Sync` does it at once. The thread opens the files by path, never touches the
//   connection and holds no lock while it syncs, so the frame thread never waits for it.
//   fdatasync, not fsync: a change of the files' times alone needs no journal commit.
//
// A crash of the game: a commit's frame is in the operating system's page cache when
// `CommitPending` returns. On open, SQLite replays the WAL's last complete commit frame and ignores
// a partial one (checksums and salts), and the database file already holds every commit before
// it, so a kill at any moment leaves the last commit that finished, or the one being written.
//
// A power cut: only what reached the device counts, and besides our syncs the kernel may write
// either file back at any time, in any order. Because every commit rewrites the same single page,
// the device holds, for the WAL, one complete commit frame or bytes its checksums reject, and for
// the table page some version the game committed. Opening replays the frame when it is valid and
// otherwise uses the table page: a whole saved state either way. The versions on the device only
// move forward, and the last sync put there one at most `syncInterval` old, so a power cut costs
// at most about 2 s of play plus the length of one sync.
//
// What this does not promise:
// - A table page torn on the device (power lost while it is written, or the kernel copying it out
//   while a checkpoint rewrites it) is repaired from the WAL only when the WAL on the device is
//   valid. It is invalid only when a sync or writeback caught it in the microseconds of a commit
//   between the new WAL header and the end of the frame. Both at once, and the power lost before
//   the next sync, leave a damaged file: open detects it, moves it aside and starts empty, so the
//   game keeps running but the save is lost.
// - One page per commit holds while all records fit in one 2 KiB page (about 1.9 KB of keys and
//   values). Past that a commit writes several pages, a power cut between syncs can leave pages of
//   different commits side by side, and the write volume grows; the store says so once on
//   standard error when it first happens.
// - A device that acknowledges a flush before the data is stored defeats any sync.
// - `write_bytes` counts our pages only: the file system's own journal writes are not in it.
#include "platform/sqlite/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kFileName = "save.db";
constexpr const char* kLockName = "save.lock";

// In this order: the locking mode before the first access so the WAL index never goes to a -shm
// file; the page size before the file is created (an existing file keeps its own).
constexpr const char* kSettings[] = {
    "PRAGMA locking_mode=EXCLUSIVE",
    "PRAGMA page_size=2048",
    "PRAGMA synchronous=OFF",
    "PRAGMA journal_size_limit=4096",
};

bool IsNotOurs(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

/// The result code an integrity check reports for a page it could not read ("Page 2: unable to
/// get the page. error code=266"), or SQLITE_OK when its report names none.
int UnreadPageCode(const std::string& report) {
  constexpr std::string_view kMarker = "error code=";
  const size_t at = report.find(kMarker);
  return at == std::string::npos ? SQLITE_OK : std::atoi(report.c_str() + at + kMarker.size());
}

fs::path WithSuffix(const fs::path& path, const char* suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

/// Runs `sql` and gives the first column of its first row ("" when it returns no row).
int QueryText(sqlite3* db, const char* sql, std::string& text) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code != SQLITE_OK) return code;
  code = sqlite3_step(statement);
  text.clear();
  if (code == SQLITE_ROW) {
    if (const unsigned char* column = sqlite3_column_text(statement, 0)) {
      text.assign(reinterpret_cast<const char*>(column));
    }
    code = SQLITE_OK;
  } else if (code == SQLITE_DONE) {
    code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return code;
}

int StepOnce(sqlite3_stmt* statement) {
  int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code;
}

}  // namespace

// --- background sync --------------------------------------------------------------------------

class SqliteStore::BackgroundSync {
 public:
  BackgroundSync(const fs::path& file, std::chrono::milliseconds interval)
      : _database(file),
        _wal(WithSuffix(file, "-wal")),
        _folder(file.parent_path()),
        _interval(interval),
        _thread([this] { Run(); }) {}

  ~BackgroundSync() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_one();
    _thread.join();
  }

  /// Something new reached the operating system.
  void NoteCommit() {
    std::lock_guard lock(_mutex);
    if (_unsynced) return;
    _unsynced = true;
    _wake.notify_one();
  }

  /// Files were created or moved: the next sync syncs the folder as well.
  void NoteFolderChange() {
    std::lock_guard lock(_mutex);
    _folderUnsynced = true;
  }

  void SyncNow() {
    std::unique_lock lock(_mutex);
    SyncUnlocked(lock);
  }

 private:
  void Run() {
    std::unique_lock lock(_mutex);
    while (true) {
      _wake.wait(lock, [this] { return _stop || _unsynced; });
      if (_stop) return;
      if (_wake.wait_until(lock, _lastSync + _interval, [this] { return _stop; })) return;
      if (_unsynced) SyncUnlocked(lock);
    }
  }

  /// Takes the flags under the lock and syncs without it.
  void SyncUnlocked(std::unique_lock<std::mutex>& lock) {
    _unsynced = false;
    bool folder = std::exchange(_folderUnsynced, false);
    _lastSync = Clock::now();
    lock.unlock();
    // The WAL first: once it is on the device, a torn table page written after it is repaired
    // from it.
    SyncFile(_wal, false);
    SyncFile(_database, false);
    if (folder) SyncFile(_folder, true);
    lock.lock();
  }

  void SyncFile(const fs::path& path, bool isFolder) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
    if (fd < 0) return;  // Not created yet, or closed and removed: nothing to sync.
    int result = isFolder ? ::fsync(fd) : ::fdatasync(fd);
    int error = errno;
    ::close(fd);
    if (result != 0 && !_syncReported.exchange(true)) {
      std::fprintf(stderr, "save store: %s: sync failed: %s\n", path.c_str(), std::strerror(error));
    }
  }

  const fs::path _database;
  const fs::path _wal;
  const fs::path _folder;
  const std::chrono::milliseconds _interval;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _unsynced = false;
  bool _folderUnsynced = false;
  bool _stop = false;
  Clock::time_point _lastSync = Clock::now();
  std::atomic<bool> _syncReported{false};
  std::thread _thread;  // Last: starts once everything above is built.
};

// --- store ------------------------------------------------------------------------------------

SqliteStore::SqliteStore(fs::path folder) : SqliteStore(std::move(folder), Options{}) {}

SqliteStore::SqliteStore(fs::path folder, Options options)
    : _folder(std::move(folder)),
      _vfs(std::move(options.vfs)),
      _file(_folder / kFileName),
      _sync(std::make_unique<BackgroundSync>(_file, options.syncInterval)) {
  if (!Lock()) return;
  if (!Open()) {
    _status = {Access::kUnavailable, _file.string() + ": " + _lastError};
    // Whatever a failed open read is not what the file holds: nothing of it may be written back.
    _entries.clear();
    _pending = false;
  }
}

SqliteStore::~SqliteStore() {
  CommitPending();
  _sync->SyncNow();
  _sync.reset();
  Close();
  if (_lockFd >= 0) ::close(_lockFd);  // Last: the folder is ours until the files are closed.
}

bool SqliteStore::Lock() {
  std::error_code error;
  fs::create_directories(_folder, error);
  if (error) {
    _status = {Access::kUnavailable, _folder.string() + ": cannot create the save folder: " + error.message()};
    return false;
  }
  const fs::path lockFile = _folder / kLockName;
  _lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (_lockFd < 0) {
    _status = {Access::kUnavailable, lockFile.string() + ": " + std::strerror(errno)};
    return false;
  }
  if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(_lockFd);
    _lockFd = -1;
    _status = code == EWOULDBLOCK
                  ? OpenStatus{Access::kInUse, "save folder " + _folder.string()}
                  : OpenStatus{Access::kUnavailable, lockFile.string() + ": cannot lock: " + std::strerror(code)};
    return false;
  }
  return true;
}

bool SqliteStore::HasKey(std::string_view key) const {
  auto it = _entries.find(key);
  return it != _entries.end() && it->second.exists;
}

std::optional<std::string> SqliteStore::GetString(std::string_view key) const {
  auto it = _entries.find(key);
  if (it == _entries.end() || !it->second.exists) return std::nullopt;
  return it->second.value;
}

std::vector<std::string> SqliteStore::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : _entries) {
    if (entry.exists) keys.push_back(key);
  }
  return keys;
}

void SqliteStore::Remove(std::string_view key) {
  auto it = _entries.find(key);
  if (it == _entries.end() || !it->second.exists) return;
  Entry& entry = it->second;
  entry.exists = false;
  entry.value.clear();
  if (!entry.unsaved) {
    entry.unsaved = true;
    ++_unsavedCount;
  }
}

void SqliteStore::SetString(std::string_view key, std::string_view value) {
  auto it = _entries.find(key);
  if (it == _entries.end()) it = _entries.emplace(std::string(key), Entry{}).first;
  Entry& entry = it->second;
  entry.value.assign(value);
  entry.exists = true;
  if (!entry.unsaved) {
    entry.unsaved = true;
    ++_unsavedCount;
  }
}

void SqliteStore::Save() {
  if (_unsavedCount == 0) return;
  for (auto& [key, entry] : _entries) {
    if (!entry.unsaved) continue;
    entry.saved.assign(entry.value);
    entry.savedExists = entry.exists;
    entry.hasSaved = true;
    entry.unsaved = false;
  }
  _unsavedCount = 0;
  _pending = true;
}

bool SqliteStore::CommitPending() {
  if (_status.access != Access::kReady) return false;
  if (!_pending) return true;
  const bool written = (_db != nullptr || Open()) && WritePending();
  if (!written) {
    // Whatever state the failure left the connection in, a fresh one at the next commit
    // starts from what the file holds.
    Report(_lastError);
    Close();
    if (!_trouble) _trouble = Trouble{PlayerReason(), Clock::now()};
    return false;
  }
  if (_reported) std::fprintf(stderr, "save store: %s: saving works again\n", _file.c_str());
  _pending = false;
  _reported = false;
  _trouble.reset();
  return true;
}

std::string SqliteStore::PlayerReason() const {
  switch (_lastCode & 0xff) {
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return "the save file cannot be written";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the save file is locked by another program";
    case SQLITE_IOERR:
      return "the disk reported an error";
    default:
      return _lastError;
  }
}

void SqliteStore::Sync() { _sync->SyncNow(); }

bool SqliteStore::Open() {
  OpenResult result = TryOpen();
  if (result == OpenResult::kNotOurs) {
    std::string why = _lastError;
    Close();
    if (!MoveAside(why)) return false;
    result = TryOpen();
  }
  if (result != OpenResult::kOpen) {
    Close();
    return false;
  }
  _sync->NoteFolderChange();
  return true;
}

SqliteStore::OpenResult SqliteStore::TryOpen() {
  auto fail = [this](int code) {
    _lastCode = code;
    _lastError = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
    return IsNotOurs(code) ? OpenResult::kNotOurs : OpenResult::kFailed;
  };
  int code = sqlite3_open_v2(_file.c_str(), &_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             _vfs.empty() ? nullptr : _vfs.c_str());
  if (code != SQLITE_OK) return fail(code);
  for (const char* setting : kSettings) {
    code = sqlite3_exec(_db, setting, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return fail(code);
  }

  // Everything up to the journal switch only reads, so a file that is not ours stays untouched.
  std::string text;
  code = QueryText(_db, "SELECT count(*) FROM sqlite_schema WHERE NOT (type = 'table' AND name = 'kv')", text);
  if (code != SQLITE_OK) return fail(code);
  if (text != "0") {
    _lastError = "not a save database (it holds other tables)";
    return OpenResult::kNotOurs;
  }
  code = QueryText(_db, "PRAGMA quick_check", text);
  if (code != SQLITE_OK) return fail(code);
  if (const int unread = UnreadPageCode(text); unread != SQLITE_OK && !IsNotOurs(unread)) {
    // The check could not read a page (a disk error): the file may be sound, so it is no reason to
    // set it aside.
    std::replace(text.begin(), text.end(), '\n', ' ');
    _lastCode = unread;
    _lastError = "cannot read the save file (" + text + ")";
    return OpenResult::kFailed;
  }
  if (text != "ok") {
    std::replace(text.begin(), text.end(), '\n', ' ');
    _lastError = "damaged database (" + text + ")";
    return OpenResult::kNotOurs;
  }
  code = QueryText(_db, "SELECT count(*) FROM sqlite_schema", text);
  if (code != SQLITE_OK) return fail(code);
  bool hasTable = text != "0";
  if (hasTable) {
    code = PrepareStatements();
    // A table `kv` of another shape.
    if (code == SQLITE_ERROR) {
      _lastError = std::string("not a save database (") + sqlite3_errmsg(_db) + ")";
      return OpenResult::kNotOurs;
    }
    if (code != SQLITE_OK) return fail(code);
  }

  code = QueryText(_db, "PRAGMA journal_mode=WAL", text);
  if (code != SQLITE_OK) return fail(code);
  if (text != "wal") {
    _lastError = "cannot use a WAL journal (journal mode is \"" + text + "\")";
    return OpenResult::kFailed;
  }
  sqlite3_wal_hook(_db, &SqliteStore::OnWalCommit, this);
  // A WAL left by a crash holds a commit not yet copied into the database file; copying it now
  // lets the first commit restart the WAL from its start.
  code = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code);
  if (!hasTable) {
    code = sqlite3_exec(_db, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID", nullptr,
                        nullptr, nullptr);
    if (code == SQLITE_OK) code = PrepareStatements();
    if (code != SQLITE_OK) return fail(code);
  }
  code = LoadRecords();
  if (code != SQLITE_OK) return fail(code);
  return OpenResult::kOpen;
}

int SqliteStore::PrepareStatements() {
  const std::pair<const char*, sqlite3_stmt**> statements[] = {
      {"BEGIN", &_begin},
      {"INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", &_upsert},
      {"DELETE FROM kv WHERE key = ?1", &_delete},
      {"COMMIT", &_commit},
      {"ROLLBACK", &_rollback},
  };
  for (auto [sql, statement] : statements) {
    int code = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
    if (code != SQLITE_OK) return code;
  }
  return SQLITE_OK;
}

int SqliteStore::LoadRecords() {
  sqlite3_stmt* select = nullptr;
  int code = sqlite3_prepare_v2(_db, "SELECT key, value FROM kv", -1, &select, nullptr);
  if (code != SQLITE_OK) return code;
  for (auto& [key, entry] : _entries) entry.inFile = false;
  while ((code = sqlite3_step(select)) == SQLITE_ROW) {
    std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                         static_cast<size_t>(sqlite3_column_bytes(select, 0)));
    std::string_view value(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                           static_cast<size_t>(sqlite3_column_bytes(select, 1)));
    auto it = _entries.find(key);
    if (it == _entries.end()) {
      // A key the game has not set yet: reads see the file's value.
      Entry entry;
      entry.value.assign(value);
      entry.saved.assign(value);
      entry.hasSaved = true;
      it = _entries.emplace(std::string(key), std::move(entry)).first;
    }
    it->second.stored.assign(value);
    it->second.inFile = true;
  }
  sqlite3_finalize(select);
  if (code != SQLITE_DONE) return code;
  // Memory wins over the file: whatever was saved and is not in the file as saved is pending.
  for (auto& [key, entry] : _entries) {
    if (entry.hasSaved && (entry.savedExists ? !entry.inFile || entry.saved != entry.stored : entry.inFile)) {
      _pending = true;
    }
  }
  return SQLITE_OK;
}

bool SqliteStore::MoveAside(const std::string& why) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path aside = WithSuffix(_file, ".corrupt-");
  aside += stamp;
  std::error_code error;
  for (int n = 2; fs::exists(aside, error) || fs::exists(WithSuffix(aside, "-wal"), error); ++n) {
    aside = WithSuffix(_file, ".corrupt-");
    aside += std::string(stamp) + "-" + std::to_string(n);
  }
  // The WAL first: a new database must never meet the old file's WAL.
  fs::path wal = WithSuffix(_file, "-wal");
  if (fs::exists(wal, error)) fs::rename(wal, WithSuffix(aside, "-wal"), error);
  if (!error) fs::rename(_file, aside, error);
  if (error) {
    _lastError = why + "; cannot move it aside: " + error.message();
    return false;
  }
  std::fprintf(stderr, "save store: %s: %s; moved it to %s and started a new save file\n", _file.c_str(),
               why.c_str(), aside.c_str());
  _sync->NoteFolderChange();
  return true;
}

bool SqliteStore::WritePending() {
  auto isPending = [](const Entry& entry) {
    return entry.hasSaved && (entry.savedExists ? !entry.inFile || entry.saved != entry.stored : entry.inFile);
  };
  bool any = false;
  for (const auto& [key, entry] : _entries) any = any || isPending(entry);
  if (!any) return true;

  auto fail = [this] {
    _lastCode = sqlite3_extended_errcode(_db);
    _lastError = sqlite3_errmsg(_db);
    if (!sqlite3_get_autocommit(_db)) StepOnce(_rollback);
    return false;
  };
  _walFrames = 0;
  if (StepOnce(_begin) != SQLITE_DONE) return fail();
  for (const auto& [key, entry] : _entries) {
    if (!isPending(entry)) continue;
    if (!entry.savedExists) {
      sqlite3_bind_text(_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (StepOnce(_delete) != SQLITE_DONE) return fail();
      continue;
    }
    sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(_upsert, 2, entry.saved.data(), static_cast<int>(entry.saved.size()), SQLITE_STATIC);
    if (StepOnce(_upsert) != SQLITE_DONE) return fail();
  }
  if (StepOnce(_commit) != SQLITE_DONE) return fail();

  for (auto& [key, entry] : _entries) {
    if (!isPending(entry)) continue;
    entry.stored.assign(entry.saved);
    entry.inFile = entry.savedExists;
  }
  _sync->NoteCommit();
  if (_walFrames > 1 && !_reportedSize) {
    _reportedSize = true;
    std::fprintf(stderr,
                 "save store: %s: a commit wrote %d pages; the records have outgrown one page, so saves "
                 "write more and are less safe against power loss\n",
                 _file.c_str(), _walFrames);
  }
  return true;
}

int SqliteStore::OnWalCommit(void* context, sqlite3* db, const char*, int frames) {
  static_cast<SqliteStore*>(context)->_walFrames = frames;
  // Copy the commit into the database file now, so the next commit restarts the WAL from its
  // start. A failure here leaves the commit safe in the WAL; the next commit's checkpoint retries.
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

void SqliteStore::Close() {
  for (sqlite3_stmt** statement : {&_begin, &_upsert, &_delete, &_commit, &_rollback}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (_db != nullptr) sqlite3_close(_db);
  _db = nullptr;
}

void SqliteStore::Report(const std::string& message) {
  if (_reported) return;
  _reported = true;
  std::fprintf(stderr, "save store: %s: %s (keeping saves in memory, retrying at every commit)\n",
               _file.c_str(), message.c_str());
}

}  // namespace platform
