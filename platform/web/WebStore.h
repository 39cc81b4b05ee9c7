#pragma once

#include <chrono>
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
class WebStore final : public engine::KeyValueStore {
 public:
  static constexpr const char* kPrefix = "tiny-town/";

  WebStore();

  OpenStatus Status() const override;
  std::optional<Trouble> CurrentTrouble() const override;

  bool HasKey(std::string_view key) const override;
  std::optional<std::string> GetString(std::string_view key) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void Remove(std::string_view key) override;
  std::vector<std::string> Keys() const override;
  void Save() override;
  bool CommitPending() override;

  /// Commits now, even within a second of a refused write (the page is being hidden, or the
  /// game ends); `localStorage` has nothing to sync.
  bool CommitAndSync() override {
    _lastAttempt = -1e9;
    return CommitPending();
  }
  /// Whether the store was read at start (and so may be written).
  bool Readable() const { return _readable; }

 private:
  /// Values by key; nothing for a removed key.
  using Changes = std::map<std::string, std::optional<std::string>, std::less<>>;
  bool Write(const Changes& changes);

  std::map<std::string, std::string, std::less<>> _values;
  Changes _unsaved;
  Changes _pending;
  bool _readable = false;
  std::string _unreadableReason;
  bool _failing = false;
  std::chrono::steady_clock::time_point _failingSince;
  double _lastAttempt = -1e9;
};

}  // namespace platform::web
