#pragma once

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Singleton.h"

namespace game {

class SaveManager;
class Unit;

/// Owns the five service units and their buttons: unlocks, loads and saves the units.
class UnitController : public engine::Component, public Singleton<UnitController> {
 public:
  Unit* lawnmower = nullptr;
  Unit* postman = nullptr;
  Unit* biker = nullptr;
  Unit* taxi = nullptr;
  Unit* van = nullptr;

  static void Describe(engine::FieldTable<UnitController>& t);

  /// Restores or initialises every unit and its button.
  void LoadData(SaveManager& saveManager);
  /// Writes the record of every unit at level 1 or more: lawnmower, postman, biker, taxi, van.
  void SaveData(SaveManager& saveManager);

 protected:
  void Awake() override { RegisterInstance(this); }

 private:
  void SaveUnit(Unit* unit, SaveManager& saveManager);
};

}  // namespace game
