/*
 * Enters the star component types in the global component registry, each under a string that is
 * independent of the C++ class name.
 */
#include "game/stars/StarsRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/stars/Star.h"
#include "game/stars/StarAnimation.h"
#include "game/stars/StarsController.h"

namespace game {

void RegisterStarsComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<StarsController>("StarsController");
  r.Register<Star>("Star");
  r.Register<StarAnimation>("StarAnimation");
}

}  // namespace game
