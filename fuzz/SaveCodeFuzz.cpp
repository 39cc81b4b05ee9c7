// A pasted save code is outside input: any text must be refused with a message or decode to
// records, never crash; and records that decode must encode to a code that decodes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/store/MemoryStore.h"
#include "game/core/SaveTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const game::DecodedSave decoded = game::DecodeSave(text);
  if (!decoded.records) {
    if (decoded.error.empty()) std::abort();
    return 0;
  }
  engine::MemoryStore store(engine::MemoryStore::Records(decoded.records->begin(), decoded.records->end()));
  const game::DecodedSave again = game::DecodeSave(game::EncodeSave(store));
  if (!again.records || *again.records != *decoded.records) std::abort();
  return 0;
}
