#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "game/core/Singleton.h"

namespace game {

/// The monument at the centre of the town, with levels bought with stars.
class CentralObject : public engine::Component, public Singleton<CentralObject> {
 public:
  /// Restores the monument at a saved level.
  void LoadData(std::int32_t level);
  /// Sets the monument up at its initial level (a fresh game).
  void Init();
  std::int32_t Level() const { return _level; }

 protected:
  void Awake() override { RegisterInstance(this); }

 private:
  std::int32_t _level = 0;
};

}  // namespace game
