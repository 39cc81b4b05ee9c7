#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/store/KeyValueStore.h"

namespace engine {

/// A key-value store that keeps everything in memory, for tests: the same semantics as the
/// disk backends, with what was committed open to inspection and commits that can be made to
/// fail on demand.
class MemoryStore final : public KeyValueStore {
 public:
  using Records = std::map<std::string, std::string, std::less<>>;

  MemoryStore() = default;
  /// A store that starts as if `committed` had been read from disk, as after a restart.
  explicit MemoryStore(Records committed);

  bool HasKey(std::string_view key) const override;
  std::optional<std::string> GetString(std::string_view key) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void Remove(std::string_view key) override;
  std::vector<std::string> Keys() const override;
  void Save() override;
  bool CommitPending() override;
  void Sync() override;
  /// Set from the first commit that fails until one succeeds.
  std::optional<Trouble> CurrentTrouble() const override { return _trouble; }

  /// What a restart would read back.
  const Records& Committed() const { return _committed; }
  /// Commits that wrote something; a call with nothing pending or a failed one does not count.
  int64_t CommitCount() const { return _commitCount; }
  int64_t SyncCount() const { return _syncCount; }
  /// While set, every commit with something pending fails and leaves it pending.
  void SetFailCommits(bool fail) { _failCommits = fail; }

 private:
  /// A key's change not yet committed: a value, or a removal. Entries stay once made and are
  /// marked instead, so a key saved again and again reuses its entry and buffer.
  struct Change {
    bool changed = false;
    bool removed = false;
    std::string value;
  };
  using Changes = std::map<std::string, Change, std::less<>>;
  static Change& Mark(Changes& changes, std::string_view key);

  Records _values;
  /// Set since the last `Save`.
  Changes _unsaved;
  /// Saved and not yet committed.
  Changes _pending;
  bool _anyUnsaved = false;
  bool _anyPending = false;
  Records _committed;
  int64_t _commitCount = 0;
  int64_t _syncCount = 0;
  bool _failCommits = false;
  std::optional<Trouble> _trouble;
};

}  // namespace engine
