/*
 * Adds the tips manager to the global component registry, so scenes can name it.
 */
#include "game/tips/TipsRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/tips/TipsManager.h"

namespace game {

void RegisterTipsComponents() { engine::ComponentRegistry::Global().Register<TipsManager>("TipsManager"); }

}  // namespace game
