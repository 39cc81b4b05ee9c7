#include "game/neighbourhood/MapController.h"

#include "game/core/SaveManager.h"

namespace game {

void MapController::LoadData(SaveManager& /*saveManager*/) {}

std::vector<std::int32_t> MapController::GetSegmentsLevels() const { return {}; }

}  // namespace game
