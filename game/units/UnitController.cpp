#include "game/units/UnitController.h"

#include "game/core/SaveManager.h"
#include "game/units/Unit.h"

namespace game {

void UnitController::Describe(engine::FieldTable<UnitController>& t) {
  t.Field("lawnmower", &UnitController::lawnmower)
      .Optional()
      .Field("postman", &UnitController::postman)
      .Optional()
      .Field("biker", &UnitController::biker)
      .Optional()
      .Field("taxi", &UnitController::taxi)
      .Optional()
      .Field("van", &UnitController::van)
      .Optional();
}

void UnitController::LoadData(SaveManager& /*saveManager*/) {}

void UnitController::SaveData(SaveManager& saveManager) {
  for (Unit* unit : {lawnmower, postman, biker, taxi, van}) SaveUnit(unit, saveManager);
}

void UnitController::SaveUnit(Unit* unit, SaveManager& saveManager) {
  // A unit still at level 0 is never written, so a save during loading cannot clobber its record.
  if (unit != nullptr && unit->Level() >= 1) saveManager.SaveUnit(*unit);
}

}  // namespace game
