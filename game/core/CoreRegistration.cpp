/*
 * Enters the three manager components of the core folder in the global registry, keyed by the
 * names that scene data uses for them.
 */
#include "game/core/CoreRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/core/GameManager.h"
#include "game/core/SaveManager.h"
#include "game/core/UIManager.h"

namespace game {

void RegisterCoreComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<GameManager>("GameManager");
  r.Register<SaveManager>("SaveManager");
  r.Register<UIManager>("UIManager");
}

}  // namespace game
