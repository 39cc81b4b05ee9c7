#include "game/core/UIManager.h"

#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/ui/EventSystem.h"

namespace game {

bool UIManager::IsPointerOverUIObject(engine::Scene& scene) {
  const engine::EventSystem* events = scene.FindSystem<engine::EventSystem>();
  if (events == nullptr) return false;
  for (const engine::HitResult& hit : events->RaycastAll(scene.GetPointer().Position())) {
    if (hit.layer == engine::Layers::Interface) return true;
  }
  return false;
}

}  // namespace game
