#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Pointer.h"

namespace app {

/// A pointer event at a moment of the run, for scripted input.
struct TimedPointerEvent {
  double time = 0.0;
  engine::PointerEvent event;
};

/// Parses a pointer script: one event per line, "<seconds> down|move|up <x> <y>" with x and y in
/// screen pixels from the bottom-left corner; blank lines and lines starting with '#' are
/// skipped. The events come out in time order (events of the same time as written). Throws
/// `engine::DataError` naming `fileName` and the line for bad input.
std::vector<TimedPointerEvent> ParsePointerScript(std::string_view text, const std::string& fileName);

/// Reads and parses the pointer script in `file` (`--input FILE`); a file that cannot be read
/// throws `engine::DataError` naming it.
std::vector<TimedPointerEvent> ReadPointerScript(const std::filesystem::path& file);

}  // namespace app
