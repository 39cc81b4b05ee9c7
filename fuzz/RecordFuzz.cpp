// Save records from the store are outside input: any text must parse or be refused, never
// crash, and whatever parses must write back to text that reads as the same record, every field
// bit for bit, and writes back to the same text again.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/core/Data.h"

namespace {

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto game = game::GameData::Parse(text)) {
    const std::string written = game->GetData();
    const auto again = game::GameData::Parse(written);
    if (!again || !Same(again->money, game->money) || again->stars != game->stars ||
        again->starsInTown != game->starsInTown || again->centralObjectLevel != game->centralObjectLevel ||
        again->segmentsLevels != game->segmentsLevels ||
        again->GetData() != written) {
      std::abort();
    }
  }
  if (auto unit = game::UnitData::Parse(text)) {
    const std::string written = unit->GetData();
    const auto again = game::UnitData::Parse(written);
    if (!again || !Same(again->position, unit->position) || again->level != unit->level ||
        again->GetData() != written) {
      std::abort();
    }
  }
  if (auto town = game::TownData::Parse(text)) {
    const std::string written = town->GetData();
    const auto again = game::TownData::Parse(written);
    if (!again || again->number != town->number || town->number < 1 || town->number > game::TownData::kMaxTownNumber ||
        again->GetData() != written) {
      std::abort();
    }
  }
  return 0;
}
