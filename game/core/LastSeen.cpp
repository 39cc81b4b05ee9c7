/*
 * Turns the time-away record into JSON text and back, and moves it in and out of the store under
 * one key. Text and Write share AppendText, so both give the same text. Read hands what is stored
 * to Parse, which takes a record whole or not at all: one bad known field empties the result, and
 * the caller can't tell that from an absent record.
 */
#include "game/core/LastSeen.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/json/NumberFormat.h"
#include "engine/store/KeyValueStore.h"

namespace game {

std::string LastSeen::Text() const {
  std::string text;
  AppendText(text);
  return text;
}

void LastSeen::AppendText(std::string& out) const {
  out += "{\"seen\":";
  engine::AppendStoredDouble(out, seen);
  out += ",\"owed\":";
  engine::AppendStoredDouble(out, owed);
  out += ",\"owedFor\":";
  engine::AppendStoredDouble(out, owedFor);
  out += ",\"owedStars\":";
  // An int32 takes at most 11 characters (-2147483648), so the conversion can't run out of room
  // and its error code is not read.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, owedStars).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
  out += "}";
}

std::optional<LastSeen> LastSeen::Parse(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and fails
  // the next check.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto number = [&doc](const char* field) -> std::optional<double> {
    const auto it = doc.find(field);
    if (it == doc.end() || !it->is_number()) return std::nullopt;
    const double d = it->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  };
  const std::optional<double> seen = number("seen");
  const std::optional<double> owed = number("owed");
  const std::optional<double> owedFor = number("owedFor");
  if (!seen || !owed || !owedFor) return std::nullopt;
  if (*seen < kEarliest || *seen > kLatest) return std::nullopt;
  if (*owed < 0.0 || *owed > kMostOwed) return std::nullopt;
  if (*owedFor < 0.0 || *owedFor > kLatest - kEarliest) return std::nullopt;
  std::int32_t stars = 0;
  if (const auto it = doc.find("owedStars"); it != doc.end()) {
    // 12 passes, while 12.0 is a floating-point number to the parser and rejects the record.
    if (!it->is_number_integer()) return std::nullopt;
    // An unsigned value past int64's top turns negative here and fails the lower bound:
    // 18446744073709551615 becomes -1.
    const std::int64_t n = it->get<std::int64_t>();
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    stars = static_cast<std::int32_t>(n);
  }
  return LastSeen{*seen, *owed, *owedFor, stars};
}

std::optional<LastSeen> LastSeen::Read(const engine::KeyValueStore& store) {
  const std::optional<std::string> text = store.GetString(kKey);
  if (!text) return std::nullopt;
  return Parse(*text);
}

void LastSeen::Write(engine::KeyValueStore& store, std::string& buffer) const {
  buffer.clear();
  AppendText(buffer);
  store.SetString(kKey, buffer);
  store.Save();
}

}  // namespace game
