/*
 * Supplies the three callbacks of the game's save order: one loads the town, one gathers the
 * levels for the game record, one saves the units. Each finds its managers through the scene and
 * skips those that are absent.
 */
#include "game/town/TownSave.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "game/core/GameManager.h"
#include "game/core/SaveManager.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/UnitController.h"

namespace game {

namespace {

void Load(engine::Scene& scene, SaveManager& save, bool saved) {
  if (MapController* map = MapController::Instance(scene)) map->LoadData(save);
  if (UnitController* units = UnitController::Instance(scene)) units->LoadData(save);
  CentralObject* monument = CentralObject::Instance(scene);
  if (monument == nullptr) return;
  if (saved) {
    // A negative saved level is raised to 0, so -1 loads as level 0.
    monument->LoadData(std::max(save.CentralObjectLevel(), 0));
  } else {
    monument->Init();
  }
}

// Returns the monument's paid level, or 0 without a monument. The lot levels go out through
// `lotLevels`, which stays untouched when there is no map.
std::int32_t Record(const engine::Scene& scene, std::vector<std::int32_t>& lotLevels) {
  if (const MapController* map = MapController::Instance(scene)) map->GetSegmentsLevels(lotLevels);
  const CentralObject* monument = CentralObject::Instance(scene);
  return monument != nullptr ? monument->PaidLevel() : 0;
}

void SaveAfter(engine::Scene& scene, SaveManager& save) {
  if (UnitController* units = UnitController::Instance(scene)) units->SaveData(save);
}

}  // namespace

void UseTownSaveOrder() { GameManager::UseSaveOrder(SaveOrder{&Load, &Record, &SaveAfter}); }

}  // namespace game
