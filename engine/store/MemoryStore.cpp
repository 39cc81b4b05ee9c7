/*
 * Keeps string values in memory and moves each change through stages. Setting or removing a key
 * alters what reads see and marks the change as unsaved; Save copies marked changes into the
 * pending set, and CommitPending applies those to the committed records. A change made after the
 * last Save is left out of the commit.
 */
#include "engine/store/MemoryStore.h"

#include <utility>

namespace engine {

namespace {

void Assign(MemoryStore::Records& records, std::string_view key, std::string_view value) {
  auto it = records.find(key);
  if (it == records.end()) {
    records.emplace(std::string(key), std::string(value));
  } else {
    it->second.assign(value);
  }
}

}  // namespace

// The copy has to come first: members initialise in declaration order, and _values is declared
// before _committed, so the move empties the argument only afterwards.
MemoryStore::MemoryStore(Records committed) : _values(committed), _committed(std::move(committed)) {}

bool MemoryStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

std::optional<std::string> MemoryStore::GetString(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

MemoryStore::Change& MemoryStore::Mark(Changes& changes, std::string_view key) {
  auto it = changes.find(key);
  if (it == changes.end()) it = changes.emplace(std::string(key), Change{}).first;
  it->second.changed = true;
  return it->second;
}

void MemoryStore::SetString(std::string_view key, std::string_view value) {
  Assign(_values, key, value);
  Change& change = Mark(_unsaved, key);
  change.removed = false;
  change.value.assign(value);
  _anyUnsaved = true;
}

void MemoryStore::Remove(std::string_view key) {
  auto it = _values.find(key);
  if (it == _values.end()) return;
  _values.erase(it);
  Change& change = Mark(_unsaved, key);
  change.removed = true;
  change.value.clear();
  _anyUnsaved = true;
}

std::vector<std::string> MemoryStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(_values.size());
  for (const auto& [key, value] : _values) keys.push_back(key);
  return keys;
}

void MemoryStore::Save() {
  if (!_anyUnsaved) return;
  for (auto& [key, change] : _unsaved) {
    if (!change.changed) continue;
    // The value is copied, so a later set cannot alter what was saved: set a key to 1, Save, set
    // it to 2, and the commit writes 1.
    Change& pending = Mark(_pending, key);
    pending.removed = change.removed;
    pending.value.assign(change.value);
    change.changed = false;
  }
  _anyUnsaved = false;
  _anyPending = true;
}

bool MemoryStore::CommitPending() {
  if (!_anyPending) return true;
  // Failing before _committed is touched keeps the step all-or-nothing, and the marks stay for the
  // next attempt.
  if (_failCommits) {
    if (!_trouble) _trouble = Trouble{"commits are failing on purpose", std::chrono::steady_clock::now()};
    return false;
  }
  _trouble.reset();
  for (auto& [key, change] : _pending) {
    if (!change.changed) continue;
    if (!change.removed) {
      Assign(_committed, key, change.value);
    } else if (auto it = _committed.find(key); it != _committed.end()) {
      // A key set and removed between two commits may never have been committed, hence the lookup
      // first.
      _committed.erase(it);
    }
    change.changed = false;
  }
  _anyPending = false;
  ++_commitCount;
  return true;
}

void MemoryStore::Sync() { ++_syncCount; }

}  // namespace engine
