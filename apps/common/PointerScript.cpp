/*
 * Turns the text of a pointer script into a time-ordered list of events. The file reader loads the
 * whole text and hands it to the parser, with the path as the name used in error messages. The
 * first bad line throws, so a caller gets either the full list or none.
 */
#include "apps/common/PointerScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/DataError.h"

namespace app {

std::vector<TimedPointerEvent> ParsePointerScript(std::string_view text, const std::string& fileName) {
  std::vector<TimedPointerEvent> out;
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Counting '\r' as blank lets an empty line with a Windows ending be skipped like any other.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream ls(line);
    TimedPointerEvent e;
    std::string kind;
    float x = 0, y = 0;
    // Extraction stops after `y`, so whatever follows on the line, a trailing '\r' included, is
    // not looked at.
    if (!(ls >> e.time >> kind >> x >> y)) {
      throw engine::DataError(fileName + ":" + std::to_string(lineNo) +
                              ": expected \"<seconds> down|move|up <x> <y>\", found \"" + line + "\"");
    }
    if (kind == "down") {
      e.event.kind = engine::PointerEvent::Kind::Down;
    } else if (kind == "move") {
      e.event.kind = engine::PointerEvent::Kind::Move;
    } else if (kind == "up") {
      e.event.kind = engine::PointerEvent::Kind::Up;
    } else {
      throw engine::DataError(fileName + ":" + std::to_string(lineNo) + ": unknown event \"" + kind +
                              "\" (expected down, move or up)");
    }
    if (e.time < 0.0) throw engine::DataError(fileName + ":" + std::to_string(lineNo) + ": negative time");
    e.event.position = {x, y};
    out.push_back(e);
  }
  // Stability matters for a tap written as a down and an up at the same second: the down must stay
  // first.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  return out;
}

std::vector<TimedPointerEvent> ReadPointerScript(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw engine::DataError(file.string() + ": cannot read the input file");
  std::stringstream text;
  text << in.rdbuf();
  return ParsePointerScript(text.str(), file.string());
}

}  // namespace app
