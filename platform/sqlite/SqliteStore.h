#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

/// The native save store: an SQLite database `save.db` in a save folder, one table
/// `kv(key, value)`.
///
/// Reads come from an in-memory copy loaded at open, so they never touch the disk. Each
/// `CommitPending` writes every key saved since the last commit in one transaction, which
/// reaches the operating system before the call returns (a crash of the game loses nothing
/// committed); a background thread makes commits durable against power loss at most
/// `Options::syncInterval` later.
///
/// Ownership: the store holds an `flock` on `save.lock` in the folder from open to destruction,
/// on a descriptor of its own, so closing any other descriptor of the folder's files (the
/// background sync opens them by path) cannot release it. A second store on the same folder, in
/// this process or another, opens as `kInUse`. A store whose file cannot be opened and read opens
/// as `kUnavailable`. Either reads nothing and never touches the files.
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
  std::optional<Trouble> CurrentTrouble() const override { return _trouble; }

  const std::filesystem::path& FilePath() const { return _file; }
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
  };
  enum class OpenResult { kOpen, kFailed, kNotOurs };
  class BackgroundSync;

  /// Takes the folder's lock; false (with `_status` set) when it cannot be had.
  bool Lock();
  bool Open();
  OpenResult TryOpen();
  /// Prepares the statements of a commit; returns an SQLite result code.
  int PrepareStatements();
  /// Reads the file's records into memory; returns an SQLite result code.
  int LoadRecords();
  /// Renames a file that is not ours (and its WAL) to `save.db.corrupt-<time>`.
  bool MoveAside(const std::string& why);
  bool WritePending();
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
  std::optional<Trouble> _trouble;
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
