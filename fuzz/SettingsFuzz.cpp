// The balance asset is designer text: anything must load or stop with a DataError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/DataError.h"
#include "game/core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const game::Settings s = game::Settings::Parse(text, "fuzz.json");
    // Every table read stays inside its table, whatever the lengths.
    for (int level = -2; level < 12; ++level) {
      (void)s.GetVanIncome(level);
      (void)s.HouseBuyPrice(level);
      (void)s.CenterObjectPercent(level);
      (void)s.GetUnitPrice(0, level);
    }
  } catch (const engine::DataError&) {
  }
  return 0;
}
