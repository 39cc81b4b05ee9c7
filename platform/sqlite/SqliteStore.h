#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/KeyValueStore.h"
#include "platform/sqlite/SaveRecords.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

/// The native save store: an SQLite database `save.db` in a save folder, one table
/// `kv(key, value, sum)` (the sum checks the row: see SaveRecords.h), and a backup of the last
/// state committed, `save.backup`, written every few minutes and at close.
///
/// Reads come from an in-memory copy loaded at open, so they never touch the disk. Each
/// `CommitPending` writes every key saved since the last commit in one transaction, which
/// reaches the operating system before the call returns (a crash of the game loses nothing
/// committed); a background thread makes commits durable against power loss at most
/// `Options::syncInterval` later.
///
/// Ownership: the store holds an `flock` on `save.lock` in the folder from open to destruction,
/// and SQLite's exclusive lock on the database file, which no close of the store's own drops (the
/// background sync goes through descriptors kept open until SQLite has closed the file). A second
/// store on the same folder, in this process or another, opens as `kInUse`. A store whose file
/// cannot be opened and read opens as `kUnavailable`; so does a `save.db` that is a folder, a pipe
/// or a device (a link is followed to the real file, and the WAL is looked for beside that). Either
/// reads nothing and never touches the files. When `save.lock` or `save.db` in the folder is
/// replaced while the store runs, it notices before its next commit, stops writing, keeps its
/// town in `save.db.kept-<time>` and says so as its trouble.
///
/// A damaged file is healed at open (see SqliteStore.cpp): the store opens as `kReady` and
/// `OpenNotice` says what was restored and what was lost.
///
/// Once open, a commit that fails (a full disk) is reported once on standard error; the data
/// stays pending in memory, `CurrentTrouble` says why, and every commit retries the same file.
///
/// Not thread-safe: every call comes from the frame thread.
class SqliteStore final : public engine::KeyValueStore {
 public:
  struct Options {
    /// Longest time a commit waits to be synced to the device by the background thread.
    std::chrono::milliseconds syncInterval{2000};
    /// The name of a registered SQLite VFS the file is opened through; empty for the default.
    /// Tests name one that injects faults.
    std::string vfs{};
    /// Longest time between two backups while the game runs (one is also written at close).
    std::chrono::milliseconds backupInterval{std::chrono::minutes(3)};
    /// Called on the syncing thread after each sync (tests count them).
    std::function<void()> afterSync{};
  };

  /// Opens (or creates, with the folder) `folder/save.db`. Never throws on disk errors: see
  /// `Status`.
  explicit SqliteStore(std::filesystem::path folder);
  SqliteStore(std::filesystem::path folder, Options options);
  /// Commits what is pending, syncs and stops the background thread.
  ~SqliteStore() override;

  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool HasKey(std::string_view key) const override;
  std::optional<std::string> GetString(std::string_view key) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void Remove(std::string_view key) override;
  std::vector<std::string> Keys() const override;
  void Save() override;
  bool CommitPending() override;
  /// Syncs the database files to the device now, on the calling thread.
  void Sync() override;
  OpenStatus Status() const override { return _status; }
  std::string OpenNotice() const override { return _notice; }
  std::optional<Trouble> CurrentTrouble() const override { return _trouble; }

  const std::filesystem::path& FilePath() const { return _file; }
  /// The backup of the last state committed.
  std::filesystem::path BackupPath() const { return _folder / "save.backup"; }
  /// Whether the database file is open; false while the store runs in memory after an error.
  bool IsOpen() const { return _db != nullptr; }

 private:
  /// One key: what reads see, what the last `Save` took, and what the file holds.
  struct Entry {
    std::string value;
    std::string saved;
    std::string stored;
    /// Reads see the key (false once removed), and the last `Save` took it as present.
    bool exists = true;
    bool savedExists = true;
    bool unsaved = false;
    bool hasSaved = false;
    bool inFile = false;
    /// The file's row carries no sum yet (written before rows had one): written again.
    bool unchecked = false;
    /// The sequence number of the commit that wrote `stored`.
    int64_t storedSeq = 0;
  };
  /// A row as open read it, checked.
  struct Row {
    std::string key;
    std::string value;
    int64_t seq = 0;
    bool checked = false;
  };
  using FileId = std::pair<dev_t, ino_t>;
  enum class OpenResult { kOpen, kFailed, kNotOurs };
  class BackgroundSync;

  /// Takes the folder's lock; false (with `_status` set) when it cannot be had.
  bool Lock();
  /// Follows a link at `save.db` to the real file; false for a file that cannot hold a save.
  bool ResolveFile();
  bool Open();
  /// Opens and checks the file; `kNotOurs` for one that is damaged or not a save.
  OpenResult TryOpen();
  /// Reads and checks every row into `_rows` (and what verifies into `_salvaged`); SQLITE_ERROR
  /// when a row fails its check.
  int ReadRows();
  /// Prepares the statements of a commit; returns an SQLite result code.
  int PrepareStatements();
  /// Takes the rows open read into memory.
  void LoadRecords();
  static bool IsPending(const Entry& entry);
  bool BackupHasRecords() const;
  /// Puts a new file together from what can be read of a damaged one and the backup, and keeps
  /// the damaged files aside.
  bool Heal(const std::string& why);
  /// A free name beside the file: `save.db<kind><time>`, with `-2`, `-3`, ... when taken.
  std::filesystem::path AsideName(const char* kind) const;
  /// Renames the file (and its WAL) to `save.db.corrupt-<time>`; `aside` is where they went.
  bool MoveAside(const std::string& why, std::filesystem::path& aside);
  /// Keeps the descriptor the syncs go through, for the file now at the path.
  void KeepDescriptor();
  /// The name of the folder's file another program replaced, if any.
  std::optional<std::string> ReplacedFile() const;
  void StopForReplacedFile(const std::string& name);
  /// Writes the town in memory to a new save file at `path`.
  bool WriteCopy(const std::filesystem::path& path);
  bool WritePending();
  /// Hands the background thread a backup of what the file holds.
  void QueueBackup();
  void Close();
  /// Reports a failure on standard error, once until the next success.
  void Report(const std::string& message);
  /// The player's words for the last failure.
  std::string PlayerReason() const;
  static int OnWalCommit(void* context, sqlite3* db, const char* name, int frames);

  std::filesystem::path _folder;
  std::string _vfs;
  std::filesystem::path _file;
  std::map<std::string, Entry, std::less<>> _entries;
  int _unsavedCount = 0;
  /// Something was saved and not yet committed, or the last commit failed.
  bool _pending = false;
  /// A failure was reported and nothing has succeeded since; keeps the report to one line.
  bool _reported = false;
  bool _reportedSize = false;
  /// Frames in the WAL after the last commit: the pages it wrote.
  int _walFrames = 0;
  std::string _lastError;
  int _lastCode = 0;
  OpenStatus _status;
  std::string _notice;
  std::optional<Trouble> _trouble;
  /// The save's id (the header's application id) and the last commit's sequence number.
  uint32_t _id = 0;
  int64_t _seq = 0;
  /// The open file's table has no sum column yet.
  bool _legacy = false;
  /// A heal is opening the new file: an empty one is what it wants.
  bool _healing = false;
  bool _constructed = false;
  /// Another program replaced a file of the folder: nothing is written any more.
  bool _replaced = false;
  /// The background sync has its descriptor of this connection's WAL.
  bool _walKept = false;
  std::optional<FileId> _lockId;
  std::optional<FileId> _dbId;
  std::vector<Row> _rows;
  save_records::FoundRecords _salvaged;
  std::chrono::milliseconds _backupInterval;
  std::chrono::steady_clock::time_point _lastBackup;
  bool _backupSoon = false;
  int64_t _backedUpSeq = -1;
  std::string _backupBytes;
  /// The descriptor of `save.lock` that holds the folder's lock; -1 without it.
  int _lockFd = -1;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _begin = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  sqlite3_stmt* _delete = nullptr;
  sqlite3_stmt* _commit = nullptr;
  sqlite3_stmt* _rollback = nullptr;
  std::unique_ptr<BackgroundSync> _sync;
};

}  // namespace platform
