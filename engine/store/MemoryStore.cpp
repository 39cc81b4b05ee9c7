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

MemoryStore::MemoryStore(Records committed) : _values(committed), _committed(std::move(committed)) {}

bool MemoryStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

std::optional<std::string> MemoryStore::GetString(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

void MemoryStore::SetString(std::string_view key, std::string_view value) {
  Assign(_values, key, value);
  Assign(_unsaved, key, value);
}

void MemoryStore::Save() {
  for (auto& [key, value] : _unsaved) Assign(_pending, key, value);
  _unsaved.clear();
}

bool MemoryStore::CommitPending() {
  if (_pending.empty()) return true;
  if (_failCommits) {
    if (!_trouble) _trouble = Trouble{"commits are failing on purpose", std::chrono::steady_clock::now()};
    return false;
  }
  _trouble.reset();
  for (auto& [key, value] : _pending) Assign(_committed, key, value);
  _pending.clear();
  ++_commitCount;
  return true;
}

void MemoryStore::Sync() { ++_syncCount; }

}  // namespace engine
