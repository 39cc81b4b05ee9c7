#include "game/core/SaveTransfer.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Scene.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/Data.h"
#include "game/core/LastSeen.h"
#include "game/core/SaveManager.h"
#include "game/core/UnitKinds.h"

namespace game {

namespace {

constexpr std::string_view kPrefix = "TINYTOWN";
constexpr std::string_view kUnreadableSuffix = SaveManager::kUnreadableSuffix;
/// Longer than any save the town can make by far; a paste this long is not one.
constexpr std::size_t kMaxCodeLength = 1 << 20;

const char* const kNotACode = "This is not a Tiny Town save code.";
const char* const kDamaged =
    "This save code is damaged: part of it is missing or was changed. Copy the whole code again.";
const char* const kNewer = "This save code comes from a newer version of Tiny Town and cannot be read here.";
const char* const kNoGame = "This save code does not hold a readable game.";

/// A record that is not UTF-8 stands in the code's JSON as {"bytes": its base64url}.
constexpr const char* kBytesField = "bytes";

// A character's position is its 6-bit value, used by both directions. The dash is one of the
// digits, which matters when a code is split at its dashes.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const char* const kNothingToUndo = "There is no import to undo: no save from before an import is kept.";
const char* const kKeptUnreadable =
    "The save kept from before the last import cannot be read, so it cannot be put back; nothing was changed.";

/// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
/// U+10FFFF. JSON text holds only that.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    i += n + 1;
  }
  return true;
}

/// `key` is `base` or `base` + "." + a number.
bool IsNumberedCopy(std::string_view key, std::string_view base) {
  if (key.substr(0, base.size()) != base) return false;
  const std::string_view rest = key.substr(base.size());
  return rest.empty() || (rest.size() > 1 && rest[0] == '.' &&
                          rest.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

// Table-driven CRC-32, one lookup per byte. The table is built on the first call, and the language
// makes that initialisation thread-safe. The text "123456789" gives cbf43926.
std::uint32_t Crc32(std::string_view text) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : text) crc = table[(crc ^ ch) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Three bytes become four characters; a leftover byte becomes two and a leftover pair three, with
// zero bits filling the last one. The pair "{}" is 7B 7D, split into the values 30, 55 and 52,
// which gives "e30".
std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63u]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63u]);
    out.push_back(kAlphabet[(v >> 12) & 63u]);
    if (rest == 2) out.push_back(kAlphabet[(v >> 6) & 63u]);
  }
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  // One character past a group of four carries 6 bits, too few for a byte, so no encoder output
  // has this length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    // The search covers 64 characters and so leaves out the array's terminating zero; a zero byte
    // in the text is refused like other foreign characters.
    const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
    if (at == nullptr) return std::nullopt;
    v = v << 6 | static_cast<std::uint32_t>(at - kAlphabet);
    bits += 6;
    // A byte is taken as soon as 8 bits are waiting. For "e30" the second character brings 12
    // bits, giving 7B with 4 left, and the third brings 10, giving 7D; the last 2 are filler and
    // are dropped. Older bits shifted out of `v` are already used.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((v >> bits) & 0xFFu));
    }
  }
  return out;
}

std::string Hex8(std::uint32_t v) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08x", v);
  return buffer;
}

/// The records of a code, checked for its form, version and checksum only: the code of a save
/// kept from before an import holds whatever that store held, a fresh one's nothing.
DecodedSave ReadCode(std::string_view pasted) {
  DecodedSave result;
  std::string code;
  for (char c : pasted.substr(0, kMaxCodeLength + 1)) {
    if (!std::isspace(static_cast<unsigned char>(c))) code.push_back(c);
  }
  if (code.empty()) {
    result.error = "The box is empty: paste a save code first.";
    return result;
  }
  if (pasted.size() > kMaxCodeLength || code.compare(0, kPrefix.size(), kPrefix) != 0) {
    result.error = kNotACode;
    return result;
  }
  const std::size_t versionEnd = code.find('-', kPrefix.size());
  const std::string version = code.substr(kPrefix.size(), versionEnd == std::string::npos ? std::string::npos
                                                                                         : versionEnd - kPrefix.size());
  if (version.empty() || version.size() > 6 || version.find_first_not_of("0123456789") != std::string::npos) {
    result.error = kDamaged;
    return result;
  }
  if (std::stoi(version) > kSaveCodeVersion) {
    result.error = kNewer;
    return result;
  }
  const std::size_t checksumStart = code.rfind('-');
  if (versionEnd == std::string::npos || checksumStart == versionEnd || code.size() - checksumStart - 1 != 8) {
    result.error = kDamaged;
    return result;
  }
  const std::string body = code.substr(versionEnd + 1, checksumStart - versionEnd - 1);
  const std::string checksum = code.substr(checksumStart + 1);
  std::string lower;
  for (char c : checksum) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const std::optional<std::string> json = FromBase64(body);
  if (lower != Hex8(Crc32(body)) || !json) {
    result.error = kDamaged;
    return result;
  }
  // Read as a string view, like every other text the game parses: one parser in the browser's module.
  const nlohmann::json records = nlohmann::json::parse(std::string_view(*json), nullptr, false);
  if (!records.is_object()) {
    result.error = kNoGame;
    return result;
  }
  SaveRecords out;
  for (const auto& [key, value] : records.items()) {
    std::optional<std::string> text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.contains(kBytesField) && value[kBytesField].is_string()) {
      text = FromBase64(value[kBytesField].get<std::string>());
    }
    if (!text || key.empty()) {
      result.error = kNoGame;
      return result;
    }
    if (!IsKeptAside(key)) out[key] = std::move(*text);
  }
  result.records = std::move(out);
  return result;
}

/// The kept saves from before imports, newest first.
std::vector<std::string> KeptCodes(const engine::KeyValueStore& store) {
  std::vector<std::string> codes;
  for (int n = 1; n <= kKeptImports; ++n) {
    if (std::optional<std::string> code = store.GetString(SaveBeforeImportKey(n))) codes.push_back(std::move(*code));
  }
  return codes;
}

void KeepCodes(engine::KeyValueStore& store, const std::vector<std::string>& codes) {
  for (int n = 1; n <= kKeptImports; ++n) {
    const std::string key = SaveBeforeImportKey(n);
    if (static_cast<std::size_t>(n) <= codes.size()) {
      store.SetString(key, codes[static_cast<std::size_t>(n) - 1]);
    } else if (store.HasKey(key)) {
      store.Remove(key);
    }
  }
}

/// The live records become `records`; those kept aside stay.
void ReplaceRecords(engine::KeyValueStore& store, const SaveRecords& records) {
  for (const std::string& key : store.Keys()) {
    if (!IsKeptAside(key) && records.find(key) == records.end()) store.Remove(key);
  }
  for (const auto& [key, value] : records) store.SetString(key, value);
}

/// The town in memory is not the one in the store any more: it keeps running until the platform
/// reloads it (at least to the end of the frame of the tap), and its next payout would save it
/// over the records just put in its place. So it loses its store first.
void LeaveForTheReload(engine::Scene& scene, engine::SaveExchange& exchange) {
  scene.SetStore(nullptr);
  exchange.RequestReload();
}

}  // namespace

std::string SaveBeforeImportKey(int n) {
  return n <= 1 ? std::string(kSaveBeforeImportKey) : std::string(kSaveBeforeImportKey) + "." + std::to_string(n);
}

bool IsKeptAside(std::string_view key) {
  // A key that is not UTF-8 cannot be named in a code's JSON; the game never makes one, so such a
  // record is left where it is.
  if (IsNumberedCopy(key, kSaveBeforeImportKey) || !IsUtf8(key)) return true;
  // When the device last saw a town: what an imported town is paid for time away starts there.
  if (key == LastSeen::kKey) return true;
  const std::size_t at = key.rfind(kUnreadableSuffix);
  return at != std::string_view::npos && at > 0 && IsNumberedCopy(key.substr(at), kUnreadableSuffix);
}

std::string EncodeSave(const engine::KeyValueStore& store) {
  nlohmann::json records = nlohmann::json::object();
  for (const std::string& key : store.Keys()) {
    if (IsKeptAside(key)) continue;
    const std::optional<std::string> value = store.GetString(key);
    if (!value) continue;
    // A value that is not UTF-8 (a record damaged on the device) travels as its bytes.
    if (IsUtf8(*value)) {
      records[key] = *value;
    } else {
      records[key] = nlohmann::json::object({{kBytesField, Base64(*value)}});
    }
  }
  const std::string body = Base64(records.dump());
  return std::string(kPrefix) + std::to_string(kSaveCodeVersion) + "-" + body + "-" + Hex8(Crc32(body));
}

int KeptImports(const engine::KeyValueStore& store) { return static_cast<int>(KeptCodes(store).size()); }

DecodedSave DecodeSave(std::string_view pasted) {
  DecodedSave result = ReadCode(pasted);
  if (!result.records) return result;
  const SaveRecords& out = *result.records;
  auto game = out.find(SaveManager::kGameDataKey);
  bool readable = game != out.end() && GameData::Parse(game->second).has_value();
  for (std::string_view unit : UnitRecordKeys()) {
    auto it = out.find(unit);
    if (it != out.end() && !UnitData::Parse(it->second)) readable = false;
  }
  if (auto town = out.find(SaveManager::kTownKey); town != out.end() && !TownData::Parse(town->second)) readable = false;
  if (!readable) {
    result.records.reset();
    result.error = kNoGame;
  }
  return result;
}

void ReplaceSave(engine::KeyValueStore& store, const SaveRecords& records) {
  std::vector<std::string> kept = KeptCodes(store);
  kept.insert(kept.begin(), EncodeSave(store));
  if (kept.size() > static_cast<std::size_t>(kKeptImports)) kept.resize(static_cast<std::size_t>(kKeptImports));
  ReplaceRecords(store, records);
  KeepCodes(store, kept);
  store.Save();
  store.CommitPending();
}

std::string UndoImport(engine::KeyValueStore& store) {
  std::vector<std::string> kept = KeptCodes(store);
  if (kept.empty()) return kNothingToUndo;
  const DecodedSave before = ReadCode(kept.front());
  if (!before.records) return kKeptUnreadable;
  ReplaceRecords(store, *before.records);
  kept.erase(kept.begin());
  KeepCodes(store, kept);
  store.Save();
  store.CommitPending();
  return {};
}

void ExportSave(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  engine::KeyValueStore* store = scene.Store();
  if (exchange == nullptr || store == nullptr) return;
  exchange->OfferExport(EncodeSave(*store));
}

namespace {

/// What an import does with the code the player handed over, whichever way it came.
std::function<void(const std::string&)> ImportCode(engine::Scene& scene) {
  return [&scene](const std::string& code) {
    engine::SaveExchange* exchange = scene.GetSaveExchange();
    engine::KeyValueStore* store = scene.Store();
    if (exchange == nullptr || store == nullptr) return;
    DecodedSave decoded = DecodeSave(code);
    if (!decoded.records) {
      exchange->RefuseImport(decoded.error);
      return;
    }
    ReplaceSave(*store, *decoded.records);
    LeaveForTheReload(scene, *exchange);
  };
}

}  // namespace

void ImportSave(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  if (exchange == nullptr || scene.Store() == nullptr) return;
  exchange->RequestImport(ImportCode(scene));
}

void ExportSaveFile(engine::Scene& scene, bool share) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  engine::KeyValueStore* store = scene.Store();
  if (exchange == nullptr || store == nullptr) return;
  exchange->OfferExportFile(EncodeSave(*store), share);
}

void ImportSaveFile(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  if (exchange == nullptr || scene.Store() == nullptr) return;
  exchange->RequestImportFile(ImportCode(scene));
}

void UndoImport(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  engine::KeyValueStore* store = scene.Store();
  if (exchange == nullptr || store == nullptr) return;
  if (const std::string why = UndoImport(*store); !why.empty()) {
    exchange->RefuseImport(why);
    return;
  }
  LeaveForTheReload(scene, *exchange);
}

}  // namespace game
