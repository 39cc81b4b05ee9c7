#include "game/progress/ProgressRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/progress/AwayController.h"

namespace game {

void RegisterProgressComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<AwayController>("AwayController");
}

}  // namespace game
