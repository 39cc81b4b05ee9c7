#include "game/core/SaveTransfer.h"

#include "engine/core/Scene.h"
#include "engine/platform/SaveExchange.h"

namespace game {

void ExportSave(engine::Scene& scene) {
  if (scene.GetSaveExchange() == nullptr) return;
}

void ImportSave(engine::Scene& scene) {
  if (scene.GetSaveExchange() == nullptr) return;
}

}  // namespace game
