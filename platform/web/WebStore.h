#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/store/KeyValueStore.h"

namespace platform::web {

/// The save store of the browser: `localStorage`, one item per record under "tiny-town/<key>".
///
/// - A commit writes everything saved since the last one all or nothing: the records go first
///   into one journal item ("tiny-town/#journal"), then into their own items, then the journal
///   is removed. A commit cut short leaves the journal, which the next start replays.
/// - A write the browser refuses (quota, private mode) leaves the data pending; the page says
///   so once, and the commit is tried again at most once a second (and at every pause's
///   `CommitAndSync`, e.g. when the page is hidden). The message goes when a later write
///   succeeds.
/// - A run writes only into a store it has read: when `localStorage` cannot be read at start,
///   the store opens as unavailable and never writes; the app says why and does not start.
/// - One tab owns the save: the page takes the save's lock before the game starts, so a second
///   tab never constructs this store.
/// - A journal that cannot be read is kept under "tiny-town/#journal.unreadable".
/// - Every record has two items, written in turn: "tiny-town/<key>" and "tiny-town/#2/<key>",
///   each sealed as "#<commit>-<crc> <value>" (the commit's number, and the CRC-32 of the key,
///   the number and the value). A commit writes a record into the item that does not hold the
///   copy read last, so the copy before it stays untouched. At start the newest item that passes
///   its check is the record: a damaged or half-written one reads as its last good copy, and
///   `OpenNotice` says so for the page to tell the player. A record with no good copy reads as
///   the damaged text (the game sets it aside); an item without a seal (written before records
///   were sealed, or by hand) is taken as it is.
/// - A change marked with `SaveSoon` (the coins a unit earns) is committed at most
///   `kSoonCommitMs` after it, with whatever else was saved by then, instead of at the end of its
///   frame: a busy town earns many times a second, and each commit is several synchronous
///   `localStorage` writes on the page's thread. Anything marked with `Save` (a purchase, a
///   founding, a collect, the settings) commits at the end of its frame as before, taking the
///   held changes with it, and so does every `CommitAndSync` (the page hidden or going away). A
///   page killed outright loses at most the last `kSoonCommitMs` of earnings, never part of a
///   commit.
/// - Keys starting with "#" are the store's own.
class WebStore final : public engine::KeyValueStore {
 public:
  static constexpr const char* kPrefix = "tiny-town/";
  /// The prefix of a record's second item, after `kPrefix`.
  static constexpr std::string_view kSecond = "#2/";
  /// How long a change marked with `SaveSoon` may wait for its commit.
  static constexpr double kSoonCommitMs = 500.0;

  /// A record's item text: "#<commit>-<crc> <value>".
  static std::string Seal(std::string_view key, std::uint64_t commit, std::string_view value);
  /// What an item holds, read back.
  struct Item {
    enum class State { kSealed, kUnsealed, kDamaged } state = State::kDamaged;
    /// The commit that wrote it (0 unsealed; for a damaged item what its seal says, if anything).
    std::uint64_t commit = 0;
    /// The value (for a damaged item what follows its seal, or the whole text).
    std::string value;
  };
  static Item Unseal(std::string_view key, std::string_view text);

  WebStore();

  OpenStatus Status() const override;
  std::string OpenNotice() const override { return _notice; }
  std::optional<Trouble> CurrentTrouble() const override;

  bool HasKey(std::string_view key) const override;
  std::optional<std::string> GetString(std::string_view key) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void Remove(std::string_view key) override;
  std::vector<std::string> Keys() const override;
  void Save() override;
  void SaveSoon() override;
  /// Commits what `Save` marked; what only `SaveSoon` marked waits until `kSoonCommitMs` after
  /// the first of it (true while it waits: nothing failed).
  bool CommitPending() override;

  /// Commits now, held changes too, even within a second of a refused write (the page is being
  /// hidden, or the game ends); `localStorage` has nothing to sync.
  bool CommitAndSync() override {
    _lastAttempt = -1e9;
    _pendingNow = true;
    return CommitPending();
  }
  /// Whether the store was read at start (and so may be written).
  bool Readable() const { return _readable; }

 private:
  /// Values by key; nothing for a removed key.
  using Changes = std::map<std::string, std::optional<std::string>, std::less<>>;
  bool Write(const Changes& changes);

  /// The item name (after `kPrefix`) of `key`'s first or second item.
  static std::string ItemName(std::string_view key, bool second);

  std::map<std::string, std::string, std::less<>> _values;
  /// Per committed record, whether its second item holds the copy read or written last.
  std::map<std::string, bool, std::less<>> _inSecond;
  std::uint64_t _commit = 0;
  /// Damaged items (names after `kPrefix`) the next commit removes.
  std::vector<std::string> _drop;
  std::string _notice;
  Changes _unsaved;
  Changes _pending;
  /// Whether something in `_pending` was marked with `Save` (or must go at once); else, when the
  /// first change that `SaveSoon` marked was (`emscripten_get_now`).
  bool _pendingNow = false;
  double _soonSince = 0.0;
  bool _readable = false;
  std::string _unreadableReason;
  bool _failing = false;
  std::chrono::steady_clock::time_point _failingSince;
  double _lastAttempt = -1e9;
};

}  // namespace platform::web
