#include "game/units/UnitController.h"

#include "game/core/SaveManager.h"

namespace game {

void UnitController::LoadData(SaveManager& /*saveManager*/) {}

void UnitController::SaveData(SaveManager& /*saveManager*/) {}

}  // namespace game
