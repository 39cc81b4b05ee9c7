/*
 * Ties each monument component type to its registry name. The names are plain strings, so renaming
 * a class does not change them, and a lookup must use the same spelling.
 */
#include "game/monument/MonumentRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/monument/CentralObject.h"
#include "game/monument/MPSController.h"
#include "game/monument/Overlay.h"
#include "game/monument/CentralObjectButton.h"

namespace game {

void RegisterMonumentComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<CentralObject>("CentralObject");
  r.Register<MPSController>("MPSController");
  r.Register<Overlay>("Overlay");
  r.Register<CentralObjectButton>("CentralObjectButton");
}

}  // namespace game
