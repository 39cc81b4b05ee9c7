#include "game/core/Data.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/json/NumberFormat.h"

namespace game {

namespace {

using nlohmann::json;

std::optional<json> ParseObject(std::string_view text) {
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

bool ReadDouble(const json& doc, const char* name, double& out) {
  auto it = doc.find(name);
  if (it == doc.end()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool ToInt32(const json& v, std::int32_t& out) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
      out = static_cast<std::int32_t>(u);
      return true;
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(i);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    out = static_cast<std::int32_t>(d);
    return true;
  }
  return false;
}

bool ReadInt(const json& doc, const char* name, std::int32_t& out) {
  auto it = doc.find(name);
  if (it == doc.end()) return true;
  return ToInt32(*it, out);
}

/// A count that only grows by play: an integral number past the int32 range reads as its end.
bool ReadCount(const json& doc, const char* name, std::int32_t& out) {
  auto it = doc.find(name);
  if (it == doc.end()) return true;
  if (ToInt32(*it, out)) return true;
  if (it->is_number_unsigned()) {
    out = std::numeric_limits<std::int32_t>::max();
    return true;
  }
  if (it->is_number_integer()) {
    out = it->get<std::int64_t>() < 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return true;
  }
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (std::isnan(d) || (std::isfinite(d) && d != std::floor(d))) return false;
    out = d < 0.0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return true;
  }
  return false;
}

void AppendInt(std::string& out, std::int32_t v) {
  char buf[12];
  const std::to_chars_result written = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, written.ptr);
}

}  // namespace

std::optional<GameData> GameData::Parse(std::string_view text) {
  const std::optional<json> doc = ParseObject(text);
  if (!doc) return std::nullopt;
  GameData d;
  if (!ReadDouble(*doc, "money", d.money) || !ReadCount(*doc, "stars", d.stars) ||
      !ReadCount(*doc, "starsInTown", d.starsInTown) || !ReadInt(*doc, "centralObjectLevel", d.centralObjectLevel)) {
    return std::nullopt;
  }
  auto it = doc->find("segmentsLevels");
  if (it != doc->end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    std::vector<std::int32_t> levels;
    levels.reserve(it->size());
    for (const json& v : *it) {
      std::int32_t level = 0;
      if (!ToInt32(v, level)) return std::nullopt;
      levels.push_back(level);
    }
    d.segmentsLevels = std::move(levels);
  }
  return d;
}

void GameData::WriteData(std::string& out) const {
  out.assign("{\"money\":");
  engine::AppendStoredDouble(out, money);
  out += ",\"stars\":";
  AppendInt(out, stars);
  out += ",\"centralObjectLevel\":";
  AppendInt(out, centralObjectLevel);
  out += ",\"segmentsLevels\":";
  if (!segmentsLevels) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t i = 0; i < segmentsLevels->size(); ++i) {
      if (i > 0) out += ',';
      AppendInt(out, (*segmentsLevels)[i]);
    }
    out += ']';
  }
  out += ",\"starsInTown\":";
  AppendInt(out, starsInTown);
  out += '}';
}

std::optional<UnitData> UnitData::Parse(std::string_view text) {
  const std::optional<json> doc = ParseObject(text);
  if (!doc) return std::nullopt;
  UnitData d;
  if (!ReadDouble(*doc, "position", d.position) || !ReadInt(*doc, "level", d.level)) return std::nullopt;
  return d;
}

void UnitData::WriteData(std::string& out) const {
  out.assign("{\"position\":");
  engine::AppendStoredDouble(out, position);
  out += ",\"level\":";
  AppendInt(out, level);
  out += '}';
}

}  // namespace game
