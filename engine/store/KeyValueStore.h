#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// A persistent store of string values under string keys.
///
/// Writes are visible to reads at once. `Save` asks that everything set so far survive a crash
/// of the game: a backend may defer the actual write until `CommitPending`, which the frame loop
/// calls once at the end of every frame (pauses and the shutdown path call `CommitAndSync`). A
/// backend never blocks the calling thread on a disk. A change marked with `SaveSoon` may be
/// held a little longer (see there). All calls come from one thread, the frame
/// thread.
///
/// Ownership rules every backend keeps:
/// - One owner at a time. A store held by another running copy of the game opens as `kInUse`:
///   it reads nothing and never writes, and the app stops before the game starts.
/// - A backend writes only into the store it read at open. One it could not open or read opens
///   as `kUnavailable` and never writes either, so a fresh game can never replace a save it did
///   not see; the app says so and stops.
/// - A save found damaged at open is healed where the backend can (what could be read, the rest
///   from an older copy) and opens as `kReady`; `OpenNotice` then says what happened and what was
///   lost, for the app to tell the player before the game starts.
/// - Once open, a failing commit (a full disk) keeps the data pending and retries the same store
///   at every commit; `CurrentTrouble` says why and since when, so the game can tell the player
///   while it lasts and the app can say at exit what was not saved.
class KeyValueStore {
 public:
  enum class Access {
    kReady,
    kInUse,
    kUnavailable,
  };
  struct OpenStatus {
    Access access = Access::kReady;
    /// For `kInUse` and `kUnavailable`: where and why, in words for the player.
    std::string detail;
  };
  struct Trouble {
    /// Why commits fail, in words for the player ("the disk is full").
    std::string reason;
    /// The first failed commit since the last one that succeeded: play since then is unsaved.
    std::chrono::steady_clock::time_point since;
  };

  virtual ~KeyValueStore() = default;

  /// How opening went; fixed for the store's life.
  virtual OpenStatus Status() const { return {}; }
  /// What opening had to do to the save that the player must hear of (it was damaged and has
  /// been restored, with how much play was lost and where the damaged files are kept), as one
  /// message in words for the player; empty when nothing happened. Fixed for the store's life.
  virtual std::string OpenNotice() const { return {}; }
  /// Nothing while commits succeed (and while nothing is pending).
  virtual std::optional<Trouble> CurrentTrouble() const { return std::nullopt; }

  virtual bool HasKey(std::string_view key) const = 0;
  /// The value under `key`, or nothing when the key is absent.
  virtual std::optional<std::string> GetString(std::string_view key) const = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  /// Takes `key` out (reads no longer see it); like a set, it reaches the commit at `Save`.
  virtual void Remove(std::string_view key) = 0;
  /// Every key that reads see, in sorted order.
  virtual std::vector<std::string> Keys() const = 0;
  /// Marks everything set so far for commit at the end of the frame. The values are taken as
  /// they are now: a key set again after `Save` keeps its saved value pending until the next
  /// `Save`, so a commit only ever holds states the game saved.
  virtual void Save() = 0;
  /// `Save` for a change that may wait a moment: the money a unit earns, many times a second
  /// in a busy town. A backend may hold such a commit back for a short while to write less
  /// often (the browser's store: at most `kSoonCommitMs` after the first change it holds); a
  /// `Save` before the commit, a pause's or the quit's `CommitAndSync` write it at once with the
  /// rest. By default the same as `Save`.
  virtual void SaveSoon() { Save(); }

  /// Writes what `Save` marked, in one all-or-nothing step. Returns false when the write failed;
  /// the data stays pending and the next call tries again. Committed data is never damaged by a
  /// failed attempt. Returns true at once when nothing is pending.
  virtual bool CommitPending() = 0;
  /// Makes committed data durable against power loss (may block).
  virtual void Sync() {}
  /// The commit of a pause and of the quit, the same on every driver: the game stops drawing
  /// frames for a while (minimised, hidden, the page going away) or for good, so what `Save`
  /// marked is written now (a backend that paces its retries after a failed commit tries again
  /// at once) and synced. Returns false when the write failed and the data is still pending.
  virtual bool CommitAndSync() {
    const bool committed = CommitPending();
    Sync();
    return committed;
  }
};

}  // namespace engine
