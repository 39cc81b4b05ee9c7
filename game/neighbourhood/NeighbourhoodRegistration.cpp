/*
 * Registers each component type of the neighbourhood in the one global registry under a string,
 * the name by which scenes refer to it, so changing a string here cuts off scenes that still use
 * it.
 */
#include "game/neighbourhood/NeighbourhoodRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/neighbourhood/HousePlot.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Passenger.h"
#include "game/neighbourhood/Segment.h"

namespace game {

void RegisterNeighbourhoodComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<MapController>("MapController");
  r.Register<Segment>("Segment");
  r.Register<HousePlot>("HousePlot");
  r.Register<HouseButton>("HouseButton");
  r.Register<Passenger>("Passenger");
}

}  // namespace game
