#include "game/core/SaveTransfer.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Scene.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/Data.h"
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

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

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

/// A record whose key is not UTF-8 cannot be named in a code's JSON; the game never makes one,
/// so such a record is left where it is, like the ones kept aside.
bool KeptAside(std::string_view key) {
  return key == kSaveBeforeImportKey || !IsUtf8(key) ||
         (key.size() >= kUnreadableSuffix.size() && key.substr(key.size() - kUnreadableSuffix.size()) == kUnreadableSuffix);
}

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
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
    if (at == nullptr) return std::nullopt;
    v = v << 6 | static_cast<std::uint32_t>(at - kAlphabet);
    bits += 6;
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

}  // namespace

std::string EncodeSave(const engine::KeyValueStore& store) {
  nlohmann::json records = nlohmann::json::object();
  for (const std::string& key : store.Keys()) {
    if (KeptAside(key)) continue;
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

DecodedSave DecodeSave(std::string_view pasted) {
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
  const nlohmann::json records = nlohmann::json::parse(*json, nullptr, false);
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
    if (!text || key.empty() || KeptAside(key)) {
      result.error = kNoGame;
      return result;
    }
    out[key] = std::move(*text);
  }
  auto game = out.find(SaveManager::kGameDataKey);
  bool readable = game != out.end() && GameData::Parse(game->second).has_value();
  for (std::string_view unit : UnitRecordKeys()) {
    auto it = out.find(unit);
    if (it != out.end() && !UnitData::Parse(it->second)) readable = false;
  }
  if (!readable) {
    result.error = kNoGame;
    return result;
  }
  result.records = std::move(out);
  return result;
}

void ReplaceSave(engine::KeyValueStore& store, const SaveRecords& records) {
  const std::string before = EncodeSave(store);
  for (const std::string& key : store.Keys()) {
    if (!KeptAside(key) && records.find(key) == records.end()) store.Remove(key);
  }
  for (const auto& [key, value] : records) store.SetString(key, value);
  store.SetString(kSaveBeforeImportKey, before);
  store.Save();
  store.CommitPending();
}

void ExportSave(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  engine::KeyValueStore* store = scene.Store();
  if (exchange == nullptr || store == nullptr) return;
  exchange->OfferExport(EncodeSave(*store));
}

void ImportSave(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  if (exchange == nullptr || scene.Store() == nullptr) return;
  exchange->RequestImport([&scene](const std::string& code) {
    engine::SaveExchange* exchange = scene.GetSaveExchange();
    engine::KeyValueStore* store = scene.Store();
    if (exchange == nullptr || store == nullptr) return;
    DecodedSave decoded = DecodeSave(code);
    if (!decoded.records) {
      exchange->RefuseImport(decoded.error);
      return;
    }
    ReplaceSave(*store, *decoded.records);
    exchange->RequestReload();
  });
}

}  // namespace game
