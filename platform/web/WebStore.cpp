/*
 * Serves the game's records from memory and writes changes to the browser's localStorage. The
 * constructor loads the records; `SetString` and `Remove` then change `_values` at once and note
 * the change in `_unsaved`, `Save` moves the notes to `_pending`, and `CommitPending` writes them
 * as one JSON object. A journal item protects that write: it is stored first, removed last, and
 * replayed by the next load if it is still there.
 */
#include "platform/web/WebStore.h"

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

}  // namespace

namespace platform::web {

WebStore::WebStore() {
  char* text = town_store_read(kPrefix);
  if (text != nullptr && text[0] == '!') {
    _unreadableReason = std::string("the browser does not let the game read its storage: ") + (text + 1);
    std::free(text);
    return;
  }
  // The last argument turns exceptions off, so text that does not parse gives a discarded value,
  // which fails the `is_object` check below.
  const nlohmann::json records = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  std::free(text);
  if (!records.is_object()) {
    _unreadableReason = "the browser's storage answered with something unreadable";
    return;
  }
  for (const auto& [key, value] : records.items()) {
    if (value.is_string()) _values[key] = value.get<std::string>();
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
  // A later save replaces a pending value of the same key: after saving "5" and then "6" with no
  // commit between, only "6" is written.
  for (auto& [key, value] : _unsaved) _pending[key] = std::move(value);
  _unsaved.clear();
}

bool WebStore::Write(const Changes& changes) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : changes) {
    object[key] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  }
  return town_store_write(kPrefix, object.dump().c_str()) != 0;
}

bool WebStore::CommitPending() {
  if (_pending.empty()) return true;
  // After a failed load `_values` does not show what the browser holds, so nothing is written and
  // the changes stay pending.
  if (!_readable) return false;
  const double now = emscripten_get_now();
  // Every frame commits; after a refusal the browser is asked again once a second, not 60.
  if (_failing && now - _lastAttempt < 1000.0) return false;
  // Set before the write, so a refused try starts a new wait: after a refusal at 5000 ms, calls
  // before 6000 ms return false without asking.
  _lastAttempt = now;
  if (!Write(_pending)) {
    // Only the first refusal in a row is reported, and `_failingSince` keeps its time through the
    // retries.
    if (!_failing) {
      _failing = true;
      _failingSince = std::chrono::steady_clock::now();
      std::cerr << "save: the browser refused to store the game; it is kept and tried again\n";
      town_store_report(1);
    }
    return false;
  }
  // Cleared only on success. After a refusal the next journal overwrites the one left behind, so
  // it must still contain those changes along with newer ones.
  _pending.clear();
  if (_failing) {
    _failing = false;
    town_store_report(0);
  }
  return true;
}

}  // namespace platform::web
