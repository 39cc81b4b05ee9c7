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
//   sync; `Sync` does it at once. The thread syncs through descriptors the store opened once and
//   closes only after SQLite has closed the file: closing a descriptor drops every POSIX lock the
//   process holds on the file, SQLite's exclusive lock included. It never touches the connection
//   and holds no lock the frame thread waits for while it syncs.
//   fdatasync, not fsync: a change of the files' times alone needs no journal commit.
//
// Damage (a flipped bit, a cut file, a stray WAL, another program's table): every row carries
// `sum`, the commit's sequence number and a CRC-32 of the save's id (the header's application id,
// random per file), its key and value (see SaveRecords.h). Open reads and checks every row before
// anything is written; SQLite's own checks come first. A file that fails either is healed: the
// rows SQLite could still read, every row found intact anywhere in the bytes of the file and of its
// WAL (each row checks itself, so no header, page or pointer needs to be sound), and the backup's
// rows, the newest of each key, go into a new file; the damaged files are kept aside as
// `save.db.corrupt-<time>` (and `-wal`) and `Status().notice` tells the player what was lost.
// The backup, `save.backup` in the save folder, holds the last state committed: written off the
// frame thread every `backupInterval` (3 min) and at close, to a temporary file that is synced
// and renamed over the old one, so damage to the database never reaches it. A damaged save costs
// at most the play since the backup.
//
// Ownership while running: before each commit the store compares `save.lock` and `save.db` in the
// folder with the files it opened (device and inode). When another program replaced either, the
// store stops writing for good, keeps its own town in `save.db.kept-<time>` and reports it as its
// trouble; the file in the folder stays as the other program left it.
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
// - A table page torn on the device and a WAL torn with it (a sync caught the WAL in the
//   microseconds of a commit) leave rows of two commits side by side or some rows only in the
//   backup: the heal puts together the newest intact version of each row.
// - A key the game removed can come back from the backup or from the free space of a damaged
//   page when a heal finds no newer version of it.
// - One page per commit holds while all records fit in one 2 KiB page (about 1.9 KB of keys and
//   values). Past that a commit writes several pages, a power cut between syncs can leave pages of
//   different commits side by side, and the write volume grows; the store says so once on
//   standard error when it first happens. A row longer than about 480 bytes spills over into a
//   page of its own, where the scan of a damaged file cannot see it (the backup still holds it).
// - A device that acknowledges a flush before the data is stored defeats any sync.
// - `write_bytes` counts our pages only: the file system's own journal writes are not in it.
#include "platform/sqlite/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/files/Files.h"
#include "platform/sqlite/SaveRecords.h"

namespace platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace sr = save_records;

namespace {

constexpr const char* kFileName = "save.db";
constexpr const char* kLockName = "save.lock";
constexpr const char* kBackupName = "save.backup";
/// Damaged files larger than this are kept aside unread: a save is a few KiB.
constexpr std::uintmax_t kLargestScanned = 16u << 20;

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

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

/// The first problem an integrity check reports (it may list a hundred), for one line of text.
std::string FirstProblem(const std::string& report) {
  std::istringstream lines(report);
  std::string line;
  std::string first;
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.starts_with("***")) continue;
    if (count++ == 0) first = line;
  }
  if (count > 1) first += ", and " + std::to_string(count - 1) + " more";
  return first;
}

std::optional<std::pair<dev_t, ino_t>> IdentityOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

/// The bytes of a regular file of at most `kLargestScanned` bytes; empty otherwise.
std::string ReadSmallFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kLargestScanned) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::time_t ModifiedAt(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

std::string LocalTime(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

/// "about 3 minutes", in words for the player.
std::string PlayLost(std::time_t seconds) {
  if (seconds < 60) return "less than a minute";
  if (seconds < 2 * 3600) {
    const long minutes = static_cast<long>((seconds + 30) / 60);
    return "about " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  const long hours = static_cast<long>((seconds + 1800) / 3600);
  return "about " + std::to_string(hours) + " hours";
}

uint32_t NewSaveId() {
  std::random_device random;
  uint32_t id = 0;
  while (id == 0 || id > 0x7fffffffu) id = random() & 0x7fffffffu;
  return id;
}

}  // namespace

// --- background sync --------------------------------------------------------------------------

class SqliteStore::BackgroundSync {
 public:
  BackgroundSync(const fs::path& folder, std::chrono::milliseconds interval, std::function<void()> afterSync)
      : _folder(folder),
        _backup(folder / kBackupName),
        _interval(interval),
        _afterSync(std::move(afterSync)),
        _thread([this] { Run(); }) {}

  ~BackgroundSync() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_one();
    _thread.join();
    SetDatabase(-1);
    SetWal(-1);
  }

  /// The descriptors the syncs go through; the old one is closed. The caller makes sure SQLite has
  /// closed the file first, so the close drops no lock of its.
  void SetDatabase(int fd) { Replace(_databaseFd, fd); }
  void SetWal(int fd) { Replace(_walFd, fd); }
  /// The folder whose entries the files' creation and renames change.
  void SetFileFolder(const fs::path& folder) {
    std::lock_guard lock(_mutex);
    _fileFolder = folder;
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

  /// Hands the thread the bytes of a backup to write (swapped with `bytes`, so no buffer is made).
  void OfferBackup(std::string& bytes) {
    {
      std::lock_guard lock(_mutex);
      _backupBytes.swap(bytes);
      _backupPending = true;
    }
    _wake.notify_one();
  }

  void SyncNow() {
    std::unique_lock lock(_mutex);
    if (_backupPending) WriteBackupUnlocked(lock);
    SyncUnlocked(lock);
  }

 private:
  void Replace(int& kept, int fd) {
    std::lock_guard files(_filesMutex);
    if (kept >= 0) ::close(kept);
    kept = fd;
  }

  void Run() {
    std::unique_lock lock(_mutex);
    while (true) {
      _wake.wait(lock, [this] { return _stop || _unsynced || _backupPending; });
      if (_stop) return;
      if (_backupPending) {
        WriteBackupUnlocked(lock);
        continue;
      }
      if (_wake.wait_until(lock, _lastSync + _interval, [this] { return _stop; })) return;
      if (_unsynced) SyncUnlocked(lock);
    }
  }

  /// Takes the flags under the lock and syncs without it.
  void SyncUnlocked(std::unique_lock<std::mutex>& lock) {
    _unsynced = false;
    const bool folder = std::exchange(_folderUnsynced, false);
    const fs::path fileFolder = _fileFolder;
    _lastSync = Clock::now();
    lock.unlock();
    {
      std::lock_guard files(_filesMutex);
      // The WAL first: once it is on the device, a torn table page written after it is repaired
      // from it.
      SyncFd(_walFd, "the WAL");
      SyncFd(_databaseFd, "the save file");
    }
    if (folder) SyncFolder(fileFolder);
    if (_afterSync) _afterSync();
    lock.lock();
  }

  void SyncFd(int fd, const char* what) {
    if (fd < 0) return;  // Not created yet: nothing to sync.
    if (::fdatasync(fd) != 0) Complain(what, "sync failed", errno);
  }

  void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0) Complain(folder.c_str(), "sync failed", errno);
    ::close(fd);
  }

  /// Writes the offered backup: to a temporary file, synced, then renamed over the old one, so
  /// that the backup on the device is always a whole one.
  void WriteBackupUnlocked(std::unique_lock<std::mutex>& lock) {
    _backupPending = false;
    lock.unlock();
    // One writer at a time: the thread's and the one `SyncNow` runs at close share the file.
    std::lock_guard writing(_backupMutex);
    lock.lock();
    _writing.swap(_backupBytes);
    lock.unlock();
    const fs::path temporary = WithSuffix(_backup, ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0 && WriteAll(fd, _writing) && ::fdatasync(fd) == 0;
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (written && ::rename(temporary.c_str(), _backup.c_str()) != 0) {
      written = false;
      error = errno;
    }
    if (written) {
      SyncFolder(_folder);
    } else {
      ::unlink(temporary.c_str());
      Complain(_backup.c_str(), "cannot write the backup", error);
    }
    lock.lock();
  }

  void Complain(const char* what, const char* failure, int error) {
    if (!_reported.exchange(true)) std::fprintf(stderr, "save store: %s: %s: %s\n", what, failure, std::strerror(error));
  }

  const fs::path _folder;
  const fs::path _backup;
  const std::chrono::milliseconds _interval;
  const std::function<void()> _afterSync;
  std::mutex _mutex;
  std::condition_variable _wake;
  fs::path _fileFolder;
  bool _unsynced = false;
  bool _folderUnsynced = false;
  bool _backupPending = false;
  bool _stop = false;
  std::string _backupBytes;
  std::mutex _backupMutex;
  std::string _writing;  // Only the writer that holds `_backupMutex` touches it.
  Clock::time_point _lastSync = Clock::now();
  /// Guards the descriptors: held while a sync runs, so a descriptor is never closed under it.
  std::mutex _filesMutex;
  int _databaseFd = -1;
  int _walFd = -1;
  std::atomic<bool> _reported{false};
  std::thread _thread;  // Last: starts once everything above is built.
};

// --- store ------------------------------------------------------------------------------------

SqliteStore::SqliteStore(fs::path folder) : SqliteStore(std::move(folder), Options{}) {}

SqliteStore::SqliteStore(fs::path folder, Options options)
    : _folder(std::move(folder)),
      _vfs(std::move(options.vfs)),
      _file(_folder / kFileName),
      _backupInterval(options.backupInterval),
      _sync(std::make_unique<BackgroundSync>(_folder, options.syncInterval, std::move(options.afterSync))) {
  if (!Lock()) return;
  std::error_code error;
  _backupSoon = !fs::exists(_folder / kBackupName, error);
  _lastBackup = Clock::now();
  if (!Open()) {
    _status = {Access::kUnavailable, (_folder / kFileName).string() + ": " + _lastError};
    // Whatever a failed open read is not what the file holds: nothing of it may be written back.
    _entries.clear();
    _pending = false;
  }
  // The backup already holds what was read (unless there is none, or a heal made a new file):
  // close writes one only once something was committed.
  if (!_backupSoon) _backedUpSeq = _seq;
  _constructed = true;
}

SqliteStore::~SqliteStore() {
  CommitPending();
  if (_status.access == Access::kReady && !_replaced && _db != nullptr && _backedUpSeq != _seq) QueueBackup();
  _sync->SyncNow();
  Close();
  _sync.reset();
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
  if (const std::optional<std::string> kind = SpecialKind(lockFile)) {
    _status = {Access::kUnavailable, lockFile.string() + ": it is " + *kind + ", not a file"};
    return false;
  }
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
  struct stat info {};
  if (::fstat(_lockFd, &info) == 0) _lockId = std::pair{info.st_dev, info.st_ino};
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
  if (_replaced) return false;
  if (std::optional<std::string> replaced = ReplacedFile()) {
    StopForReplacedFile(*replaced);
    return false;
  }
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
  if (_backupSoon || Clock::now() - _lastBackup >= _backupInterval) QueueBackup();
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

std::optional<std::string> SqliteStore::ReplacedFile() const {
  if (_lockId && IdentityOf(_folder / kLockName) != _lockId) return std::string(kLockName);
  if (_dbId && IdentityOf(_folder / kFileName) != _dbId) return std::string(kFileName);
  return std::nullopt;
}

void SqliteStore::StopForReplacedFile(const std::string& name) {
  _replaced = true;
  const fs::path kept = AsideName(".kept-");
  std::string where;
  if (WriteCopy(kept)) {
    where = "this copy's town is kept in " + kept.string();
  } else {
    where = "this copy's town could not be kept (" + _lastError + ")";
  }
  std::fprintf(stderr, "save store: %s: %s was replaced by another program; saving stopped so that neither version is overwritten; %s\n",
               _folder.c_str(), name.c_str(), where.c_str());
  _trouble = Trouble{"another program replaced " + name + " in the save folder, so this copy stopped saving; " + where,
                     Clock::now()};
}

bool SqliteStore::WriteCopy(const fs::path& path) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  const uint32_t id = NewSaveId();
  const std::string setup = "PRAGMA page_size=2048; PRAGMA application_id=" + std::to_string(id) +
                            "; CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL, sum INTEGER) WITHOUT ROWID;"
                            " BEGIN";
  if (code == SQLITE_OK) code = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  if (code == SQLITE_OK) code = sqlite3_prepare_v2(db, "INSERT INTO kv VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
  for (const auto& [key, entry] : _entries) {
    if (code != SQLITE_OK) break;
    const bool present = entry.hasSaved ? entry.savedExists : entry.inFile;
    if (!present) continue;
    const std::string& value = entry.hasSaved ? entry.saved : entry.stored;
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, sr::Sum(id, 1, key, value));
    code = StepOnce(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
  }
  sqlite3_finalize(insert);
  if (code == SQLITE_OK) code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) _lastError = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  sqlite3_close(db);
  if (code == SQLITE_OK) {
    // Synced, so that it outlives a power cut as well as the other program's save.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fdatasync(fd);
      ::close(fd);
    }
    _sync->NoteFolderChange();
  }
  return code == SQLITE_OK;
}

bool SqliteStore::ResolveFile() {
  const fs::path link = _folder / kFileName;
  std::error_code error;
  _file = link;
  if (fs::is_symlink(fs::symlink_status(link, error))) {
    // The real file's folder is where SQLite must find its WAL, and where a damaged file is kept.
    // Followed by hand, so that a link to a file not made yet leads to where it will be.
    const fs::path target = FollowLinks(link, error);
    if (!error) _file = fs::weakly_canonical(target, error);
    if (error) {
      _lastError = "cannot follow the link: " + error.message();
      return false;
    }
  }
  if (const std::optional<std::string> kind = SpecialKind(_file)) {
    _lastCode = SQLITE_CANTOPEN;
    _lastError = (_file == link ? "it is " : "it leads to " + _file.string() + ", ") + *kind +
                 ", not a file; the game saves only into a file";
    return false;
  }
  _sync->SetFileFolder(_file.parent_path());
  return true;
}

bool SqliteStore::Open() {
  if (!ResolveFile()) return false;
  OpenResult result = TryOpen();
  if (result == OpenResult::kNotOurs) {
    std::string why = _lastError;
    Close();
    if (!Heal(why)) {
      Close();
      return false;
    }
    result = OpenResult::kOpen;
  }
  if (result != OpenResult::kOpen) {
    Close();
    return false;
  }
  KeepDescriptor();
  _sync->NoteFolderChange();
  return true;
}

void SqliteStore::KeepDescriptor() {
  const std::optional<std::pair<dev_t, ino_t>> now = IdentityOf(_file);
  if (_dbId && now == _dbId) return;
  _dbId = now;
  _sync->SetDatabase(::open(_file.c_str(), O_RDONLY | O_CLOEXEC));
}

SqliteStore::OpenResult SqliteStore::TryOpen() {
  auto fail = [this](int code) {
    _lastCode = code;
    _lastError = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
    // A damaged schema format number in the header reads as a file of a later SQLite.
    const bool foreignFormat = (code & 0xff) == SQLITE_ERROR && _lastError == "unsupported file format";
    return IsNotOurs(code) || foreignFormat ? OpenResult::kNotOurs : OpenResult::kFailed;
  };
  auto notOurs = [this](std::string why) {
    _lastError = std::move(why);
    return OpenResult::kNotOurs;
  };
  _rows.clear();
  _salvaged.clear();
  _legacy = false;
  std::error_code error;
  const fs::path walFile = WithSuffix(_file, "-wal");
  const bool noDatabase = !fs::exists(_file, error) || fs::file_size(_file, error) == 0;
  if (!_healing && noDatabase) {
    // SQLite would take an empty file beside a WAL for a new database and drop the WAL.
    if (fs::exists(walFile, error) && fs::file_size(walFile, error) > 0) {
      return notOurs(fs::exists(_file, error) ? "the save file is empty beside its WAL" : "the save file is missing beside its WAL");
    }
    if (BackupHasRecords()) return notOurs(fs::exists(_file, error) ? "the save file is empty" : "the save file is missing");
  }
  int code = sqlite3_open_v2(_file.c_str(), &_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             _vfs.empty() ? nullptr : _vfs.c_str());
  if (code != SQLITE_OK) return fail(code);
  // Until the file is found sound, closing the connection must not checkpoint a WAL into it: a
  // damaged save is kept aside exactly as it was found.
  sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  for (const char* setting : kSettings) {
    code = sqlite3_exec(_db, setting, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return fail(code);
  }

  // Everything up to the journal switch only reads, so a file that is not ours stays untouched.
  std::string text;
  code = QueryText(_db, "PRAGMA application_id", text);
  if (code != SQLITE_OK) return fail(code);
  if (!_healing) _id = static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
  code = QueryText(_db, "SELECT count(*) FROM sqlite_schema WHERE NOT (type = 'table' AND name = 'kv')", text);
  if (code != SQLITE_OK) return fail(code);
  if (text != "0") {
    ReadRows();
    return notOurs("not a save database (it holds other tables or indexes)");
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
    ReadRows();
    return notOurs("damaged database (" + FirstProblem(text) + ")");
  }
  code = QueryText(_db, "SELECT count(*) FROM sqlite_schema", text);
  if (code != SQLITE_OK) return fail(code);
  const bool hasTable = text != "0";
  if (hasTable) {
    code = QueryText(_db, "SELECT group_concat(name, ',') FROM pragma_table_info('kv')", text);
    if (code != SQLITE_OK) return fail(code);
    _legacy = text == "key,value";
    sqlite3_stmt* rowid = nullptr;
    const bool hasRowid = sqlite3_prepare_v2(_db, "SELECT rowid FROM kv", -1, &rowid, nullptr) == SQLITE_OK;
    sqlite3_finalize(rowid);
    if ((!_legacy && text != "key,value,sum") || hasRowid) {
      ReadRows();
      return notOurs("not a save database (a table kv of another shape)");
    }
    code = ReadRows();
    if (code == SQLITE_ERROR) return notOurs("damaged records (a record fails its check)");
    if (code != SQLITE_OK) return fail(code);
  }
  if (!_healing && _rows.empty() && BackupHasRecords()) return notOurs("the save file holds no records");

  sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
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
  if (!hasTable || _legacy || _id == 0) {
    // A new file, or one made before rows carried their sum: it gets an id and the column, and
    // every row is written again with its sum at the first commit.
    if (_id == 0) _id = NewSaveId();
    std::string setup = "BEGIN; PRAGMA application_id=" + std::to_string(_id) + ";";
    if (!hasTable) setup += "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL, sum INTEGER) WITHOUT ROWID;";
    if (_legacy) setup += "ALTER TABLE kv ADD COLUMN sum INTEGER;";
    setup += "COMMIT";
    code = sqlite3_exec(_db, setup.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
      const int failed = sqlite3_extended_errcode(_db);
      if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail(failed);
    }
    if (_legacy) {
      for (Row& row : _rows) row.checked = false;
    }
  }
  code = PrepareStatements();
  if (code != SQLITE_OK) return fail(code);
  LoadRecords();
  return OpenResult::kOpen;
}

int SqliteStore::ReadRows() {
  sqlite3_stmt* select = nullptr;
  const char* sql = _legacy ? "SELECT key, value FROM kv" : "SELECT key, value, sum FROM kv";
  int code = sqlite3_prepare_v2(_db, sql, -1, &select, nullptr);
  if (code != SQLITE_OK && !_legacy) {
    // Another program's `kv`: whatever of it reads as keys and values.
    code = sqlite3_prepare_v2(_db, "SELECT key, value FROM kv", -1, &select, nullptr);
  }
  if (code != SQLITE_OK) return code;
  const bool withSum = sqlite3_column_count(select) == 3;
  bool damaged = false;
  while ((code = sqlite3_step(select)) == SQLITE_ROW) {
    Row row;
    row.key.assign(ColumnText(select, 0));
    row.value.assign(ColumnText(select, 1));
    const bool hasSum = withSum && sqlite3_column_type(select, 2) != SQLITE_NULL;
    const int64_t sum = hasSum ? sqlite3_column_int64(select, 2) : 0;
    if (sqlite3_column_type(select, 0) != SQLITE_TEXT || sqlite3_column_type(select, 1) != SQLITE_TEXT ||
        (hasSum && !sr::Verifies(_id, sum, row.key, row.value))) {
      damaged = true;
      continue;
    }
    // A row without its sum was written before rows carried one: it is taken as it is and
    // written again with its sum.
    row.checked = hasSum;
    row.seq = hasSum ? sum >> 32 : 0;
    _seq = std::max(_seq, row.seq);
    sr::KeepNewer(_salvaged, row.key, sr::Found{row.value, row.seq});
    _rows.push_back(std::move(row));
  }
  sqlite3_finalize(select);
  if (code != SQLITE_DONE) return code;
  return damaged ? SQLITE_ERROR : SQLITE_OK;
}

int SqliteStore::PrepareStatements() {
  const std::pair<const char*, sqlite3_stmt**> statements[] = {
      {"BEGIN", &_begin},
      {"INSERT INTO kv(key, value, sum) VALUES(?1, ?2, ?3) ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
       "sum = excluded.sum",
       &_upsert},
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

void SqliteStore::LoadRecords() {
  for (auto& [key, entry] : _entries) entry.inFile = false;
  for (Row& row : _rows) {
    auto it = _entries.find(row.key);
    if (it == _entries.end()) {
      // A key the game has not set yet: reads see the file's value.
      Entry entry;
      entry.value = row.value;
      entry.saved = row.value;
      entry.hasSaved = true;
      it = _entries.emplace(row.key, std::move(entry)).first;
    }
    it->second.stored = std::move(row.value);
    it->second.storedSeq = row.seq;
    it->second.inFile = true;
    it->second.unchecked = !row.checked;
  }
  _rows.clear();
  // Memory wins over the file: whatever was saved and is not in the file as saved is pending.
  for (auto& [key, entry] : _entries) {
    if (IsPending(entry)) _pending = true;
  }
}

bool SqliteStore::IsPending(const Entry& entry) {
  return entry.hasSaved &&
         (entry.savedExists ? !entry.inFile || entry.unchecked || entry.saved != entry.stored : entry.inFile);
}

bool SqliteStore::BackupHasRecords() const {
  sr::Backup backup;
  return sr::DecodeBackup(ReadSmallFile(_folder / kBackupName), backup) && !backup.records.empty();
}

bool SqliteStore::Heal(const std::string& why) {
  // Everything is read before the files move: the connection is closed and left them as found.
  const fs::path walFile = WithSuffix(_file, "-wal");
  const std::string database = ReadSmallFile(_file);
  const std::string wal = ReadSmallFile(walFile);
  const std::time_t lastWrite = std::max(ModifiedAt(_file), ModifiedAt(walFile));
  sr::Backup backup;
  const bool hasBackup = sr::DecodeBackup(ReadSmallFile(_folder / kBackupName), backup);

  std::vector<uint32_t> ids;
  if (database.size() >= 72) {
    const auto* header = reinterpret_cast<const unsigned char*>(database.data());
    ids.push_back(static_cast<uint32_t>(header[68]) << 24 | static_cast<uint32_t>(header[69]) << 16 |
                  static_cast<uint32_t>(header[70]) << 8 | header[71]);
  }
  if (hasBackup) ids.push_back(backup.id);
  if (_id != 0) ids.push_back(_id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  sr::FoundRecords found = std::move(_salvaged);
  sr::ScanForRows(database, ids, found);
  sr::ScanForRows(wal, ids, found);
  const bool anyFound = !found.empty();
  int fromBackup = 0;
  for (auto& [key, record] : backup.records) {
    if (sr::KeepNewer(found, key, std::move(record))) ++fromBackup;
  }

  std::error_code error;
  fs::path aside;
  if (fs::exists(_file, error) || fs::exists(walFile, error)) {
    if (!MoveAside(why, aside)) return false;
  }
  _healing = true;
  const OpenResult opened = TryOpen();
  _healing = false;
  if (opened != OpenResult::kOpen) {
    // No new file (a full disk): the damaged files go back, so that the next open salvages them
    // again instead of finding only the backup.
    const std::string failure = _lastError;
    Close();
    std::error_code ignored;
    if (!aside.empty()) {
      fs::remove(_file, ignored);
      fs::remove(walFile, ignored);
      if (aside.string().ends_with("-wal")) {
        fs::rename(aside, walFile, ignored);
      } else {
        if (fs::exists(WithSuffix(aside, "-wal"), ignored)) fs::rename(WithSuffix(aside, "-wal"), walFile, ignored);
        fs::rename(aside, _file, ignored);
      }
    }
    _lastError = why + "; cannot make a new save file: " + failure;
    return false;
  }
  for (auto& [key, record] : found) {
    _seq = std::max(_seq, record.seq);
    if (_entries.count(key) != 0) continue;  // Memory wins, as over any file.
    Entry entry;
    entry.value = record.value;
    entry.saved = std::move(record.value);
    entry.hasSaved = true;
    _entries.emplace(key, std::move(entry));
    _pending = true;
  }
  // Written now, so that a crash before the first frame does not lose what was put together; a
  // failure leaves it pending for the next commit.
  if (_pending && WritePending()) _pending = false;
  _backupSoon = true;

  std::string notice = "The save was damaged (" + why + ")";
  if (fromBackup > 0) {
    const std::string day = LocalTime(backup.taken, "%Y-%m-%d");
    const std::string at = LocalTime(backup.taken, day == LocalTime(std::time(nullptr), "%Y-%m-%d") ? "%H:%M" : "%Y-%m-%d %H:%M");
    notice += std::string("; it was restored from ") + (anyFound ? "what could be read and " : "") + "the backup of " + at +
              (lastWrite == 0 ? " (the play since then is lost)."
                              : " (" + PlayLost(std::max<std::time_t>(0, lastWrite - backup.taken)) + " of play lost).");
  } else if (anyFound && hasBackup) {
    notice += "; every record in it was recovered.";
  } else if (anyFound) {
    notice += "; every record that could be read in it was recovered (there was no backup yet).";
  } else {
    notice += "; nothing in it could be read and there is no backup, so a new town starts.";
  }
  if (!aside.empty()) notice += " The damaged files are kept as " + aside.string();
  if (notice.back() == '.') notice.pop_back();  // One message: the app ends it as it shows it.
  if (_constructed) {
    std::fprintf(stderr, "save store: %s\n", notice.c_str());
  } else {
    _notice = std::move(notice);
  }
  return true;
}

fs::path SqliteStore::AsideName(const char* kind) const {
  const std::string stamp = LocalTime(std::time(nullptr), "%Y%m%d-%H%M%S");
  fs::path aside = WithSuffix(_file, kind);
  aside += stamp;
  std::error_code error;
  for (int n = 2; fs::exists(aside, error) || fs::exists(WithSuffix(aside, "-wal"), error); ++n) {
    aside = WithSuffix(_file, kind);
    aside += stamp + "-" + std::to_string(n);
  }
  return aside;
}

bool SqliteStore::MoveAside(const std::string& why, fs::path& aside) {
  aside = AsideName(".corrupt-");
  // The WAL first: a new database must never meet the old file's WAL.
  std::error_code error;
  const fs::path wal = WithSuffix(_file, "-wal");
  if (fs::exists(wal, error) && fs::file_size(wal, error) == 0) {
    fs::remove(wal, error);  // The empty WAL SQLite made while it read the file: nothing of it to keep.
  } else if (fs::exists(wal, error)) {
    fs::rename(wal, WithSuffix(aside, "-wal"), error);
  }
  if (!error && fs::exists(_file, error)) {
    fs::rename(_file, aside, error);
  } else if (!error) {
    aside = WithSuffix(aside, "-wal");
  }
  if (error) {
    _lastError = why + "; cannot move it aside: " + error.message();
    return false;
  }
  _sync->NoteFolderChange();
  return true;
}

bool SqliteStore::WritePending() {
  bool any = false;
  for (const auto& [key, entry] : _entries) any = any || IsPending(entry);
  if (!any) return true;

  auto fail = [this] {
    _lastCode = sqlite3_extended_errcode(_db);
    _lastError = sqlite3_errmsg(_db);
    if (!sqlite3_get_autocommit(_db)) StepOnce(_rollback);
    return false;
  };
  _walFrames = 0;
  const int64_t seq = _seq + 1;
  bool removed = false;
  if (StepOnce(_begin) != SQLITE_DONE) return fail();
  for (const auto& [key, entry] : _entries) {
    if (!IsPending(entry)) continue;
    if (!entry.savedExists) {
      sqlite3_bind_text(_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (StepOnce(_delete) != SQLITE_DONE) return fail();
      removed = true;
      continue;
    }
    sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(_upsert, 2, entry.saved.data(), static_cast<int>(entry.saved.size()), SQLITE_STATIC);
    sqlite3_bind_int64(_upsert, 3, sr::Sum(_id, seq, key, entry.saved));
    if (StepOnce(_upsert) != SQLITE_DONE) return fail();
  }
  if (StepOnce(_commit) != SQLITE_DONE) return fail();

  _seq = seq;
  for (auto& [key, entry] : _entries) {
    if (!IsPending(entry)) continue;
    entry.stored.assign(entry.saved);
    entry.inFile = entry.savedExists;
    entry.storedSeq = seq;
    entry.unchecked = false;
  }
  if (!_walKept) {
    // Once per connection: the WAL exists from its first commit until SQLite closes it.
    _sync->SetWal(::open(WithSuffix(_file, "-wal").c_str(), O_RDONLY | O_CLOEXEC));
    _walKept = true;
  }
  _sync->NoteCommit();
  // The backup must not bring a removed key back.
  if (removed) _backupSoon = true;
  if (_walFrames > 1 && !_reportedSize) {
    _reportedSize = true;
    std::fprintf(stderr,
                 "save store: %s: a commit wrote %d pages; the records have outgrown one page, so saves "
                 "write more and are less safe against power loss\n",
                 _file.c_str(), _walFrames);
  }
  return true;
}

void SqliteStore::QueueBackup() {
  sr::BeginBackup(_id, std::time(nullptr), _backupBytes);
  for (const auto& [key, entry] : _entries) {
    if (entry.inFile) sr::AppendBackupRow(key, entry.stored, sr::Sum(_id, entry.storedSeq, key, entry.stored), _backupBytes);
  }
  _sync->OfferBackup(_backupBytes);
  _lastBackup = Clock::now();
  _backupSoon = false;
  _backedUpSeq = _seq;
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
  // SQLite deletes the WAL as it closes; the descriptor goes only now, after SQLite's own.
  if (_sync) _sync->SetWal(-1);
  _walKept = false;
}

void SqliteStore::Report(const std::string& message) {
  if (_reported) return;
  _reported = true;
  std::fprintf(stderr, "save store: %s: %s (keeping saves in memory, retrying at every commit)\n",
               _file.c_str(), message.c_str());
}

}  // namespace platform
