// Save records from the store are outside input: any text must parse or be refused, never
// crash, and whatever parses must write back to text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/core/Data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto game = game::GameData::Parse(text)) {
    const auto again = game::GameData::Parse(game->GetData());
    if (!again || again->stars != game->stars || again->centralObjectLevel != game->centralObjectLevel ||
        again->segmentsLevels != game->segmentsLevels) {
      std::abort();
    }
  }
  if (auto unit = game::UnitData::Parse(text)) {
    const auto again = game::UnitData::Parse(unit->GetData());
    if (!again || again->level != unit->level) std::abort();
  }
  return 0;
}
