/*
 * Ties the names by which scenes refer to the unit components to their C++ types.
 */
#include "game/units/UnitRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/units/Biker.h"
#include "game/units/Lawnmower.h"
#include "game/units/Postman.h"
#include "game/units/PostmanAnimationHandler.h"
#include "game/units/Taxi.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"

namespace game {

void RegisterUnitComponents() {
  // The strings are what scenes look up, so renaming a class must leave its string alone. Unit is
  // abstract and has no entry.
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<UnitController>("UnitController");
  r.Register<Lawnmower>("Lawnmower");
  r.Register<Postman>("Postman");
  r.Register<PostmanAnimationHandler>("PostmanAnimationHandler");
  r.Register<Biker>("Biker");
  r.Register<Taxi>("Taxi");
  r.Register<Van>("Van");
}

}  // namespace game
