#pragma once

#include "engine/core/Component.h"
#include "game/core/Singleton.h"

namespace game {

class SaveManager;

/// Unlocks, loads and saves the service units.
class UnitController : public engine::Component, public Singleton<UnitController> {
 public:
  /// Restores or initialises every unit and its button.
  void LoadData(SaveManager& saveManager);
  /// Writes the record of every unit that has been bought.
  void SaveData(SaveManager& saveManager);

 protected:
  void Awake() override { RegisterInstance(this); }
};

}  // namespace game
