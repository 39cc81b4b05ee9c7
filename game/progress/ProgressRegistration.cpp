/*
 * Enters three component types in the global registry, each under a name string; scenes that use a
 * name depend on its spelling.
 */
#include "game/progress/ProgressRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/progress/AwayController.h"
#include "game/progress/TownLook.h"

namespace game {

void RegisterProgressComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<AwayController>("AwayController");
  r.Register<TownLook>("TownLook");
  r.Register<TownLooks>("TownLooks");
}

}  // namespace game
