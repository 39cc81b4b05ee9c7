#include "game/progress/NextTown.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/Data.h"
#include "game/core/GameContext.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"

namespace game {

bool IsNextTownDue(const engine::Scene& scene) {
  const CentralObject* monument = CentralObject::Instance(scene);
  const MapController* map = MapController::Instance(scene);
  if (monument == nullptr || map == nullptr || map->segments.empty()) return false;
  return monument->Level() >= CentralObject::kLastLevel &&
         map->UpgradedCount() == static_cast<std::int32_t>(map->segments.size());
}

std::int32_t NextTownNumber(const engine::Scene& scene) {
  return std::min(GameContext::TownNumber(scene) + 1, TownData::kMaxTownNumber);
}

bool CommitNextTown(engine::KeyValueStore& store, std::int32_t number) {
  // Every change between two commits: the store writes what was saved since its last commit in
  // one transaction, so the removals and the new number land together or not at all.
  for (std::string_view key : TownRecordKeys()) {
    if (store.HasKey(key)) store.Remove(key);
  }
  store.SetString(SaveManager::kTownKey, TownData().SetNumber(std::clamp(number, 1, TownData::kMaxTownNumber)).GetData());
  store.Save();
  return store.CommitPending();
}

bool FoundNextTown(engine::Scene& scene) {
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  engine::KeyValueStore* store = scene.Store();
  if (exchange == nullptr || store == nullptr || !IsNextTownDue(scene)) return false;
  CommitNextTown(*store, NextTownNumber(scene));
  // The town in memory is not the one in the store any more; its next payout must not save it
  // back over the new one while the platform reloads.
  scene.SetStore(nullptr);
  exchange->RequestReload();
  return true;
}

}  // namespace game
