#include "game/core/LastSeen.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/json/NumberFormat.h"
#include "engine/store/KeyValueStore.h"

namespace game {

std::string LastSeen::Text() const {
  std::string text = "{\"seen\":";
  engine::AppendStoredDouble(text, seen);
  text += ",\"owed\":";
  engine::AppendStoredDouble(text, owed);
  text += ",\"owedFor\":";
  engine::AppendStoredDouble(text, owedFor);
  text += "}";
  return text;
}

std::optional<LastSeen> LastSeen::Parse(std::string_view text) {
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
  return LastSeen{*seen, *owed, *owedFor};
}

std::optional<LastSeen> LastSeen::Read(const engine::KeyValueStore& store) {
  const std::optional<std::string> text = store.GetString(kKey);
  if (!text) return std::nullopt;
  return Parse(*text);
}

void LastSeen::Write(engine::KeyValueStore& store) const {
  store.SetString(kKey, Text());
  store.Save();
}

}  // namespace game
