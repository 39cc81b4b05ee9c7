#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/core/SaveManager.h"
#include "game/core/UnitKinds.h"

namespace engine {
class KeyValueStore;
class Scene;
}  // namespace engine

namespace game {

/// The records that are one town's and go when the next is founded: the game record (money,
/// stars, stars in the town, the lots, the monument) and every unit's. Everything else carries
/// over: the "Town" record (rewritten with the new number), the preferences, the saves kept from
/// before imports and the unreadable copies (the player's history, not the town's), and any
/// record about the player rather than the town.
inline constexpr std::array<std::string_view, UnitRecordKeys().size() + 1> TownRecordKeys() {
  std::array<std::string_view, UnitRecordKeys().size() + 1> keys{};
  keys[0] = SaveManager::kGameDataKey;
  for (std::size_t i = 0; i < UnitRecordKeys().size(); ++i) keys[i + 1] = UnitRecordKeys()[i];
  return keys;
}

/// Whether the town in `scene` may found the next one: its monument stands at its last level
/// and every lot is upgraded.
bool IsNextTownDue(const engine::Scene& scene);

/// The number the next town founded from `scene`'s will have.
std::int32_t NextTownNumber(const engine::Scene& scene);

/// Puts the next town in the store in place of the running one, in one commit: the town's
/// records (`TownRecordKeys`) go, so it loads as a first game does (the balance's money and
/// stars, nothing bought), and the "Town" record says `number`. The commit holds nothing else of
/// the town: a kill leaves either the old town or the new one. Returns whether the commit landed;
/// when it did not, the whole founding stays pending in the store and goes with its next commit.
bool CommitNextTown(engine::KeyValueStore& store, std::int32_t number);

/// The offer's "found": when the next town is due, commits it (`CommitNextTown`) and has the
/// platform load it, as after an import: the scene is left without a store (the old town still
/// running until the reload saves nothing over the new one) and its `engine::SaveExchange`
/// reloads. Returns false and changes nothing when the town is not due, or the scene has no store
/// or no exchange.
bool FoundNextTown(engine::Scene& scene);

}  // namespace game
