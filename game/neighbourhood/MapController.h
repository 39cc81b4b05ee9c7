#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "game/core/Singleton.h"

namespace game {

class SaveManager;

/// Owns the town's house lots: restores them at start and reports their levels for saving.
class MapController : public engine::Component, public Singleton<MapController> {
 public:
  /// Restores every lot from the saved game, or initialises it in a fresh one.
  void LoadData(SaveManager& saveManager);
  /// A new array with the level of each lot, in the map's lot order.
  std::vector<std::int32_t> GetSegmentsLevels() const;

 protected:
  void Awake() override { RegisterInstance(this); }
};

}  // namespace game
