#pragma once

#include <string>
#include <vector>

#include "game/core/ButtonBase.h"

namespace engine {
class Image;
}

namespace game {

class Unit;

/// Calls the bonus van: shows the cooldown the unit controller writes into it, then "GO"; a tap
/// sends the van on its run and hides the button. Its icon shows the van of the current level.
/// After the van's last run the button hides for good.
class VanButton : public ButtonBase {
 public:
  engine::Label* timeText = nullptr;
  engine::Image* icon = nullptr;
  /// One sprite per van level, 0 to 6.
  std::vector<std::string> icons;

  static void Describe(engine::FieldTable<VanButton>& t);

  VanButton& SetUnit(Unit* unit) {
    _unit = unit;
    return *this;
  }
  /// "MM:SS" of the time left, or "GO" at 0 and below.
  void DisplayTime(float timeToDisplay);
  /// Shows the button while the van has runs left; `action` runs now and when the pop-in ends.
  void ButtonTurnOn(std::function<void()> action);
  /// Stores `action` (unused by this button) and wires the click to the call handler.
  ButtonBase& SetAction(std::function<void()> action) override;
  bool IsActive() const { return _isActive; }

 protected:
  void Init() override;
  void ShowRect(engine::RectTransform& button, std::function<void()> action) override;
  void Update() override;

 private:
  void CallVan();
  void HideButton();

  Unit* _unit = nullptr;
  bool _isActive = false;
  /// Whole seconds shown, or -1 for "GO".
  NumberText _timeShown;
};

}  // namespace game
