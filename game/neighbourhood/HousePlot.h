#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class MeshRenderer;
class Transform;
}  // namespace engine

namespace game {

/// The decorations of one house lot, in two sets: the first comes into view when the lot is
/// bought, the second when it is upgraded, which also gives the house its upgrade material.
/// The decorations stand inactive in the layout, at a small or zero scale, until their set is
/// spawned; nothing is hidden again (a lot never loses a level).
class HousePlot : public engine::Component {
 public:
  /// Decorations shown from level 1 (bought).
  std::vector<engine::Transform*> level1;
  /// Decorations added at level 2 (upgraded).
  std::vector<engine::Transform*> level2;
  /// The house whose material the upgrade replaces.
  engine::MeshRenderer* house = nullptr;
  /// The upgraded house's look; the house gets its own copy.
  engine::MaterialRef upgradeMaterial;
  /// The sets by plot level: entry 0 is `level1`, entry 1 is `level2`. Filled on first use.
  std::vector<std::vector<engine::Transform*>> levels;

  static void Describe(engine::FieldTable<HousePlot>& t);

  /// Shows set `i` (0 or 1): each decoration is activated and grows to scale 1 over 0.5 s
  /// (OutBack), all together. Set 1 also gives `house` a copy of `upgradeMaterial`. Works
  /// before the start hook (the lot may be restored first).
  void SpawnLevel(int i);

 protected:
  void Start() override;

 private:
  void Init();
};

}  // namespace game
