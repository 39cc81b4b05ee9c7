#pragma once

#include <string>

#include <glm/vec2.hpp>

#include "engine/routine/Routine.h"
#include "game/core/ButtonBase.h"

namespace engine {
class Image;
}

namespace game {

class Unit;

/// The button of one service unit in the bottom row. Its question face, with the unlock price,
/// buys the unit (through the controller's zoom); from then on its upgrade face shows the unit's
/// upgrade price and multiplier and upgrades it one level per tap. Every frame it re-reads the
/// unit's price and enables itself only while the player can afford it.
class UpgradeButton : public ButtonBase {
 public:
  engine::Image* mainImage = nullptr;
  std::string enabledIcon;
  std::string disabledIcon;
  engine::RectTransform* buttonRect = nullptr;
  engine::RectTransform* questionRect = nullptr;
  engine::Label* upgradePriceText = nullptr;
  /// The designed scale (x, y) of the description label, captured at creation.
  glm::vec2 descriptionBaseScale{1.0f};

  static void Describe(engine::FieldTable<UpgradeButton>& t);

  UpgradeButton& SetUnit(Unit* unit) {
    _unit = unit;
    return *this;
  }
  Unit* GetUnit() const { return _unit; }
  /// For a unit from the save: the upgrade face at once, then the unit's price.
  void Load();
  /// Grows the button from zero size to its designed size (making room in the row).
  void MoveButton();
  void ToggleButtonState(bool value) override;
  /// Which face is showing: false for the question face, true for the upgrade face.
  bool ShowsUpgradeFace() const { return _upgradeFace; }

 protected:
  void Init() override;
  void Awake() override;
  void Update() override;

 private:
  void BuyUnit();
  void ChangeButton();
  void UpgradeUnit();
  void Upgrade();
  engine::Routine GrowIn(float delay);

  Unit* _unit = nullptr;
  glm::vec2 _sizeDeltaDefault{0.0f};
  bool _upgradeFace = false;
  NumberText _upgradePriceShown;
  NumberText _modShown;
};

}  // namespace game
