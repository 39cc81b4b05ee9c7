/*
 * Changes pass through four maps: a set or remove alters `_values`, which reads use, and notes the
 * change in `_unsaved`; `Save` moves those notes to `_pending`; `CommitPending` applies them to
 * `_committed`. A change not yet saved is therefore visible to reads but left out of a commit. In
 * the two change maps an empty optional stands for a removal.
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

// The copy into `_values` must happen before the move, and does because `_values` is declared
// first.
MemoryStore::MemoryStore(Records committed) : _values(committed), _committed(std::move(committed)) {}

bool MemoryStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

std::optional<std::string> MemoryStore::GetString(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

void MemoryStore::SetString(std::string_view key, std::string_view value) {
  Assign(_values, key, value);
  _unsaved[std::string(key)] = std::string(value);
}

void MemoryStore::Remove(std::string_view key) {
  auto it = _values.find(key);
  if (it == _values.end()) return;
  _values.erase(it);
  _unsaved[std::string(key)] = std::nullopt;
}

std::vector<std::string> MemoryStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(_values.size());
  for (const auto& [key, value] : _values) keys.push_back(key);
  return keys;
}

void MemoryStore::Save() {
  for (auto& [key, value] : _unsaved) _pending[key] = std::move(value);
  _unsaved.clear();
}

bool MemoryStore::CommitPending() {
  if (_pending.empty()) return true;
  if (_failCommits) {
    // Only the first failure in a row sets the time; repeats keep it.
    if (!_trouble) _trouble = Trouble{"commits are failing on purpose", std::chrono::steady_clock::now()};
    return false;
  }
  _trouble.reset();
  for (auto& [key, value] : _pending) {
    if (value) {
      Assign(_committed, key, *value);
    } else if (auto it = _committed.find(key); it != _committed.end()) {
      _committed.erase(it);
    }
  }
  _pending.clear();
  ++_commitCount;
  return true;
}

void MemoryStore::Sync() { ++_syncCount; }

}  // namespace engine
