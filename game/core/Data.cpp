/*
 * Turns save records into JSON text and back. Parse goes through ParseObject and then reads the
 * fields by name: a missing field keeps its default, while one of the wrong type refuses the whole
 * record. Numbers beyond a double are rewritten before a second parse, and counts beyond int32 are
 * held at the nearest limit, so an oversized value need not cost the player the save. WriteData
 * builds the text by hand in a fixed key order, which reading does not depend on.
 */
#include "game/core/Data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/json/NumberFormat.h"

namespace game {

namespace {

using nlohmann::json;

/// JSON's number grammar, whatever the value's range: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumberToken(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading zero has to stand alone, so "01" stops after the 0 and fails the final length test.
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

/// Whether the number token `t` (JSON's grammar) lies past the largest double rather than
/// below the smallest: its decimal exponent with the digits before the point counted.
bool PastTheLargest(std::string_view t) {
  std::size_t i = t.empty() || t[0] != '-' ? 0 : 1;
  // Counts the digits before the point from the first nonzero one, then adds the exponent: "1e999"
  // gives 1 + 999 = 1000, past the largest, and "1e-999" gives -998, below the smallest.
  long long magnitude = 0;
  bool leading = true;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') break;
    if (leading && t[i] == '0') continue;
    leading = false;
    ++magnitude;
  }
  while (i < t.size() && t[i] != 'e' && t[i] != 'E') ++i;
  if (i + 1 < t.size()) {
    ++i;
    const bool negative = t[i] == '-';
    if (t[i] == '-' || t[i] == '+') ++i;
    long long exponent = 0;
    // The cap ends the loop before a very long exponent could overflow; the value stays under
    // 1000000.
    for (; i < t.size() && exponent < 100000; ++i) exponent = exponent * 10 + (t[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

/// `text` with every number too large or too small for a double (a damaged or hand-edited save:
/// "1e999") written as the nearest one, which the JSON parser takes and the loader clamps.
std::string WithNumbersInRange(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i + 1;
    // Strings are copied whole, so digits inside a key or value are left as they are. An escape
    // skips two characters, which can step past the end; hence the min.
    if (text[i] == '"') {
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, text.size());
      out.append(text.substr(i, j - i));
    } else if (text[i] == '-' || (text[i] >= '0' && text[i] <= '9')) {
      while (j < text.size() && std::string_view("0123456789.eE+-").find(text[j]) != std::string_view::npos) ++j;
      const std::string_view token = text.substr(i, j - i);
      // A malformed token such as "1.2.3" stays as it is, for the parser to refuse.
      if (!IsNumberToken(token) || engine::ParseDouble(token)) {
        out.append(token);
      } else if (PastTheLargest(token)) {
        out += token[0] == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308";
      } else {
        out += '0';
      }
    } else {
      out.push_back(text[i]);
    }
    i = j;
  }
  return out;
}

std::optional<json> ParseObject(std::string_view text) {
  // With exceptions off, refused text comes back as a discarded value.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Only a text the parser refused is looked at again, so a sound save costs nothing more.
  if (doc.is_discarded()) {
    const std::string inRange = WithNumbersInRange(text);
    doc = json::parse(std::string_view(inRange), nullptr, /*allow_exceptions=*/false);
  }
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

bool ReadDouble(const json& doc, const char* name, double& out) {
  auto it = doc.find(name);
  // An absent field leaves out untouched and counts as success; null is not a number and fails.
  if (it == doc.end()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool ToInt32(const json& v, std::int32_t& out) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    // The library also reports unsigned values as integers, so they are handled first; read as
    // int64, one above its range would turn negative.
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
    // Takes 3.0 and refuses 3.5. NaN fails the first comparison and infinity the range, so the
    // cast below only sees values that fit.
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
  // ToInt32 has failed, so an integer here is out of range: 3000000000 becomes 2147483647.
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
    // A fraction or NaN is still refused; 1e300 goes on to the limit.
    if (std::isnan(d) || (std::isfinite(d) && d != std::floor(d))) return false;
    out = d < 0.0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return true;
  }
  return false;
}

void AppendInt(std::string& out, std::int32_t v) {
  // Room for "-2147483648", 11 characters, so the conversion cannot run out of space.
  char buf[12];
  const std::to_chars_result written = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, written.ptr);
}

}  // namespace

std::optional<GameData> GameData::Parse(std::string_view text) {
  const std::optional<json> doc = ParseObject(text);
  if (!doc) return std::nullopt;
  GameData d;
  // centralObjectLevel is read strictly: 3000000000 there refuses the record, while in stars it is
  // held at the limit.
  if (!ReadDouble(*doc, "money", d.money) || !ReadCount(*doc, "stars", d.stars) ||
      !ReadCount(*doc, "starsInTown", d.starsInTown) || !ReadInt(*doc, "centralObjectLevel", d.centralObjectLevel)) {
    return std::nullopt;
  }
  auto it = doc->find("segmentsLevels");
  // Absent or null leaves the list unset, which WriteData writes as null; an empty array stays a
  // list with no entries.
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
  // The assignment drops what out held before, so a caller can reuse one string.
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

std::optional<TownData> TownData::Parse(std::string_view text) {
  const std::optional<json> doc = ParseObject(text);
  if (!doc) return std::nullopt;
  TownData d;
  if (!ReadCount(*doc, "number", d.number)) return std::nullopt;
  // Town numbers out of range are pulled in: 0 becomes 1, and 3000000000, first held at the int32
  // limit, becomes kMaxTownNumber.
  d.number = std::clamp(d.number, 1, kMaxTownNumber);
  return d;
}

void TownData::WriteData(std::string& out) const {
  out.assign("{\"number\":");
  AppendInt(out, number);
  out += '}';
}

std::optional<UnitData> UnitData::Parse(std::string_view text) {
  const std::optional<json> doc = ParseObject(text);
  if (!doc) return std::nullopt;
  UnitData d;
  // An oversized level is held at the int32 limit, while position is taken as read.
  if (!ReadDouble(*doc, "position", d.position) || !ReadCount(*doc, "level", d.level)) return std::nullopt;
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
