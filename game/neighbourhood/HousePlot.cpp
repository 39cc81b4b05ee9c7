/*
 * Shows a lot's decorations by set and dresses the upgraded house. The sets are gathered in Start
 * or by the first SpawnLevel, whichever runs earlier.
 */
#include "game/neighbourhood/HousePlot.h"

#include "engine/core/Transform.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tweens.h"

namespace game {

void HousePlot::Describe(engine::FieldTable<HousePlot>& t) {
  t.Field("level1", &HousePlot::level1)
      .Field("level2", &HousePlot::level2)
      .Field("house", &HousePlot::house)
      .Field("upgradeMaterial", &HousePlot::upgradeMaterial)
      .Required();
}

void HousePlot::Start() { Init(); }

// Assigning (rather than appending) keeps entries 0 and 1 the two sets however often it runs.
void HousePlot::Init() { levels = {level1, level2}; }

void HousePlot::SpawnLevel(int i) {
  if (levels.empty()) Init();
  if (i < 0 || static_cast<std::size_t>(i) >= levels.size()) return;
  for (engine::Transform* decoration : levels[static_cast<std::size_t>(i)]) {
    if (decoration == nullptr) continue;
    decoration->Object().SetActive(true);
    // A scale tween still under way would compete with the new one for the same value.
    engine::KillTweens(*decoration);
    engine::DoScale(*decoration, 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
  }
  // Set 0 belongs to the purchase and leaves the house's material as it is.
  if (i > 0 && house != nullptr && upgradeMaterial != nullptr) house->SetMaterial(upgradeMaterial->Copy());
}

}  // namespace game
