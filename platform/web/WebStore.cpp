#include "platform/web/WebStore.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <emscripten.h>
#include <nlohmann/json.hpp>

namespace {

// Reads every item under `prefix` as a JSON object of strings (the prefix taken off), after
// replaying a journal left by a commit cut short. Returns null when localStorage cannot be
// read at all. The caller frees the text.
EM_JS(char*, town_store_read, (const char* prefixPtr), {
  const prefix = UTF8ToString(prefixPtr);
  const journalKey = prefix + '#journal';
  let out;
  try {
    const ls = window.localStorage;
    const journal = ls.getItem(journalKey);
    if (journal !== null) {
      let changes = null;
      try {
        changes = JSON.parse(journal);
      } catch (e) {
      }
      if (changes && typeof changes === 'object') {
        // Each change sets or removes a whole record, so replaying a journal that was already
        // partly applied gives the same result.
        for (const k of Object.keys(changes)) {
          if (changes[k] === null) ls.removeItem(prefix + k);
          else ls.setItem(prefix + k, String(changes[k]));
        }
      } else {
        ls.setItem(journalKey + '.unreadable', journal);
        console.warn('save: the unfinished commit cannot be read; it is kept under "' + journalKey + '.unreadable"');
      }
      // Reached only once the replay is complete. If a write above throws, the journal stays for
      // the next load and the outer catch reports the failure.
      ls.removeItem(journalKey);
    }
    const records = {};
    for (let i = 0; i < ls.length; ++i) {
      const k = ls.key(i);
      // The prefix test on `journalKey` also leaves out the `.unreadable` copy, so neither item
      // shows up as a game record.
      if (k !== null && k.startsWith(prefix) && !k.startsWith(journalKey)) records[k.substring(prefix.length)] = ls.getItem(k);
    }
    out = JSON.stringify(records);
  } catch (e) {
    const why = String((e && e.message) || e);
    const size = lengthBytesUTF8(why) + 1;
    // `size` already counts the terminating zero; the extra byte is for the mark. A 5-byte reason
    // gives size 6 and 7 bytes allocated. Record text starts with '{', so it cannot be mistaken
    // for a failure.
    const ptr = _malloc(size + 1);
    HEAPU8[ptr] = 0x21;  // '!' marks a failure; the reason follows
    stringToUTF8(why, ptr + 1, size);
    return ptr;
  }
  const size = lengthBytesUTF8(out) + 1;
  const ptr = _malloc(size);
  stringToUTF8(out, ptr, size);
  return ptr;
});

// Writes a JSON object of changes (a string per key, null to remove) all or nothing; 1 when
// written, 0 when the browser refused.
EM_JS(int, town_store_write, (const char* prefixPtr, const char* changesPtr), {
  const prefix = UTF8ToString(prefixPtr);
  const text = UTF8ToString(changesPtr);
  const journalKey = prefix + '#journal';
  try {
    const ls = window.localStorage;
    const changes = JSON.parse(text);
    // The journal must be complete before the first record changes: a stop inside the loop then
    // leaves the full set of changes to replay.
    ls.setItem(journalKey, text);
    for (const k of Object.keys(changes)) {
      if (changes[k] === null) ls.removeItem(prefix + k);
      else ls.setItem(prefix + k, changes[k]);
    }
    ls.removeItem(journalKey);
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, town_store_report, (int failing), {
  if (typeof TownPage === 'undefined') return;
  if (failing) TownPage.storeFailed();
  else TownPage.storeRecovered();
});

std::uint32_t Crc32(std::string_view a, std::string_view b, std::string_view c) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1u) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
      t[i] = v;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::string_view part : {a, std::string_view("\n"), b, std::string_view("\n"), c}) {
    for (unsigned char ch : part) crc = table[(crc ^ ch) & 0xFFu] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string Hex8(std::uint32_t v) {
  char out[9];
  std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(v));
  return out;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

}  // namespace

namespace platform::web {

std::string WebStore::Seal(std::string_view key, std::uint64_t commit, std::string_view value) {
  const std::string number = std::to_string(commit);
  std::string out = "#" + number + "-" + Hex8(Crc32(key, number, value)) + " ";
  out.append(value);
  return out;
}

WebStore::Item WebStore::Unseal(std::string_view key, std::string_view text) {
  Item item;
  if (text.empty() || text[0] != '#') {
    item.state = Item::State::kUnsealed;
    item.value = std::string(text);
    return item;
  }
  // "#<commit>-<8 hex> <value>"; anything else that starts with '#' is a damaged seal.
  item.value = std::string(text);
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash < 2 || text.size() < dash + 10 || text[dash + 9] != ' ') return item;
  const std::string_view number = text.substr(1, dash - 1);
  std::uint64_t commit = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), commit);
  if (error != std::errc() || end != number.data() + number.size()) return item;
  item.commit = commit;
  item.value = std::string(text.substr(dash + 10));
  if (text.substr(dash + 1, 8) == Hex8(Crc32(key, number, item.value))) item.state = Item::State::kSealed;
  return item;
}

std::string WebStore::ItemName(std::string_view key, bool second) {
  return second ? std::string(kSecond) + std::string(key) : std::string(key);
}

WebStore::WebStore() {
  char* text = town_store_read(kPrefix);
  if (text != nullptr && text[0] == '!') {
    _unreadableReason = std::string("the browser does not let the game read its storage: ") + (text + 1);
    std::free(text);
    return;
  }
  const nlohmann::json records = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  std::free(text);
  if (!records.is_object()) {
    _unreadableReason = "the browser's storage answered with something unreadable";
    return;
  }
  // Each record's two items, by key.
  std::map<std::string, std::array<std::optional<std::string>, 2>, std::less<>> items;
  for (const auto& [name, value] : records.items()) {
    if (!value.is_string()) continue;
    const bool second = name.compare(0, kSecond.size(), kSecond) == 0;
    if (!second && name.compare(0, 1, "#") == 0) continue;  // the store's own
    items[second ? name.substr(kSecond.size()) : name][second ? 1 : 0] = value.get<std::string>();
  }
  std::vector<std::string> restored;
  std::vector<std::string> lost;
  for (const auto& [key, texts] : items) {
    std::optional<Item> read[2];
    for (int i = 0; i < 2; ++i) {
      if (texts[i]) read[i] = Unseal(key, *texts[i]);
    }
    // The newest good copy; an unsealed item is older than any sealed one.
    int best = -1;
    for (int i = 0; i < 2; ++i) {
      if (!read[i] || read[i]->state == Item::State::kDamaged) continue;
      if (best < 0 || read[i]->commit > read[best]->commit) best = i;
    }
    // A damaged item newer than the copy taken (or of no readable age) lost a commit.
    bool damaged = false;
    for (int i = 0; i < 2; ++i) {
      if (!read[i] || read[i]->state != Item::State::kDamaged) continue;
      if (best < 0 || read[i]->commit == 0 || read[i]->commit > read[best]->commit) damaged = true;
    }
    for (int i = 0; i < 2; ++i) {
      // A damaged number may be anything: one past what a town could ever commit is no number.
      if (read[i] && read[i]->commit > _commit && read[i]->commit < (std::uint64_t{1} << 53)) {
        _commit = read[i]->commit;
      }
    }
    if (best < 0) {
      // No good copy: the game reads the damaged text and sets it aside.
      const int any = read[0] ? 0 : 1;
      _values[key] = read[any]->value;
      _inSecond[key] = any == 1;
      lost.push_back(key);
      continue;
    }
    _values[key] = read[best]->value;
    _inSecond[key] = best == 1;
    // The good copy goes over the damaged item at the first commit (and a damaged item older
    // than the copy goes), so the next start finds both sound.
    if (read[1 - best] && read[1 - best]->state == Item::State::kDamaged) _drop.push_back(ItemName(key, best == 0));
    if (damaged) {
      restored.push_back(key);
      _pending[key] = read[best]->value;
      _pendingNow = true;
    }
  }
  // The player hears what happened; the console also hears which records.
  if (!restored.empty()) {
    _notice = "Part of the save in this browser was damaged, so the game went back to the copy saved just "
              "before it: the last moments of play may be missing.";
    std::cerr << "save: restored from their previous copies: " << Join(restored) << "\n";
  }
  if (!lost.empty()) {
    _notice += std::string(_notice.empty() ? "" : " ") +
               "Part of the save in this browser was damaged and had no earlier copy; that part starts afresh.";
    std::cerr << "save: damaged with no earlier copy: " << Join(lost) << "\n";
  }
  _readable = true;
}

engine::KeyValueStore::OpenStatus WebStore::Status() const {
  if (_readable) return {};
  return {Access::kUnavailable, _unreadableReason};
}

std::optional<engine::KeyValueStore::Trouble> WebStore::CurrentTrouble() const {
  if (!_failing) return std::nullopt;
  return Trouble{"the browser refused to store it (storage full, or private browsing)", _failingSince};
}

bool WebStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

std::optional<std::string> WebStore::GetString(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

void WebStore::SetString(std::string_view key, std::string_view value) {
  _values[std::string(key)] = std::string(value);
  _unsaved[std::string(key)] = std::string(value);
}

void WebStore::Remove(std::string_view key) {
  auto it = _values.find(key);
  if (it != _values.end()) _values.erase(it);
  // The empty optional stands for a removal and becomes JSON null in `Write`. It replaces an
  // unsaved value of the same key.
  _unsaved[std::string(key)] = std::nullopt;
}

std::vector<std::string> WebStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(_values.size());
  for (const auto& [key, value] : _values) keys.push_back(key);
  return keys;
}

void WebStore::Save() {
  for (auto& [key, value] : _unsaved) _pending[key] = std::move(value);
  _unsaved.clear();
  _pendingNow = true;
}

void WebStore::SaveSoon() {
  if (_pending.empty()) _soonSince = emscripten_get_now();
  for (auto& [key, value] : _unsaved) _pending[key] = std::move(value);
  _unsaved.clear();
}

bool WebStore::Write(const Changes& changes) {
  // Each record goes into the item that does not hold its last copy; a removal takes both.
  const std::uint64_t commit = _commit + 1;
  nlohmann::json object = nlohmann::json::object();
  for (const std::string& item : _drop) object[item] = nullptr;
  for (const auto& [key, value] : changes) {
    if (!value) {
      object[ItemName(key, false)] = nullptr;
      object[ItemName(key, true)] = nullptr;
      continue;
    }
    const auto last = _inSecond.find(key);
    const bool second = last != _inSecond.end() && !last->second;
    object[ItemName(key, second)] = Seal(key, commit, *value);
  }
  if (town_store_write(kPrefix, object.dump().c_str()) == 0) return false;
  _commit = commit;
  _drop.clear();
  for (const auto& [key, value] : changes) {
    if (!value) {
      _inSecond.erase(key);
      continue;
    }
    const auto last = _inSecond.find(key);
    _inSecond[key] = last != _inSecond.end() && !last->second;
  }
  return true;
}

bool WebStore::CommitPending() {
  if (_pending.empty()) return true;
  if (!_readable) return false;
  const double now = emscripten_get_now();
  if (!_pendingNow && now - _soonSince < kSoonCommitMs) return true;
  // Every frame commits; after a refusal the browser is asked again once a second, not 60.
  if (_failing && now - _lastAttempt < 1000.0) return false;
  _lastAttempt = now;
  if (!Write(_pending)) {
    if (!_failing) {
      _failing = true;
      _failingSince = std::chrono::steady_clock::now();
      std::cerr << "save: the browser refused to store the game; it is kept and tried again\n";
      town_store_report(1);
    }
    return false;
  }
  _pending.clear();
  _pendingNow = false;
  if (_failing) {
    _failing = false;
    town_store_report(0);
  }
  return true;
}

}  // namespace platform::web
