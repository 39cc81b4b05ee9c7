/*
 * Binds the scene names of the lot, its decorations and its button to their C++ types, ahead of
 * the scenes that name them.
 */
#include "game/neighbourhood/NeighbourhoodRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/neighbourhood/HousePlot.h"
#include "game/neighbourhood/Segment.h"
#include "game/ui/HouseButton.h"

namespace game {

void RegisterNeighbourhoodComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<Segment>("Segment");
  r.Register<HousePlot>("HousePlot");
  r.Register<HouseButton>("HouseButton");
}

}  // namespace game
