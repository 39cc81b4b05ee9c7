#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class HorizontalLayoutGroup;
class RectTransform;
}  // namespace engine

namespace game {

class UpgradeButton;
class VanButton;

/// The unit buttons along the bottom of the screen and the van's button: follows the units'
/// events (`UnitEvents`). An offered unit's button grows into the row (the row is laid out
/// again for half a second), priced at the unit's first purchase; its upgrade face offers the
/// next unit of the chain, and the last one's shows the new-services note. The van's button
/// counts down its cooldown. The whole row makes way for a purchase zoom.
class UnitPanel : public engine::Component {
 public:
  /// The units' buttons, in the order of the chain.
  std::vector<UpgradeButton*> buttons;
  VanButton* vanButton = nullptr;
  engine::HorizontalLayoutGroup* layout = nullptr;
  /// Announces new services once the last unit of the chain is bought; starts at scale 0.
  engine::RectTransform* newServicesText = nullptr;
  /// The whole button panel, hidden during a zoom; rests at scale 0.9.
  engine::RectTransform* panel = nullptr;

  static void Describe(engine::FieldTable<UnitPanel>& t);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Offered(std::size_t index, bool restored);
  void VanShown();
  void VanOffered();
  void VanCountdown(float seconds);
  void VanReady(bool ready);
  void Zooming(bool zooming);
  void UpdateLayout();

  float _layoutTimer = 0.0f;
  bool _listening = false;
};

}  // namespace game
