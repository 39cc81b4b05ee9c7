#pragma once

#include <functional>

#include "game/core/ButtonBase.h"

namespace engine {
class RectTransform;
}

namespace game {

/// The floating buy/upgrade button of one house lot, on the interface canvas over the lot's
/// button point. It pops in when the lot says so, shrinks away when told, swaps its buy icon
/// for its upgrade icon when the lot is bought, and reports a tap to the lot through the
/// action. Every decision about showing, hiding, enabling and pricing is the lot's.
///
/// The button usually starts hidden (its object inactive), so its start hook may come late:
/// every operation takes the rectangle and the clickable element itself when they are missing.
class HouseButton : public ButtonBase {
 public:
  /// Shown while the lot is not bought.
  engine::RectTransform* buyIcon = nullptr;
  /// Shown once the lot is bought; must start at scale 0.
  engine::RectTransform* upgradeIcon = nullptr;

  static void Describe(engine::FieldTable<HouseButton>& t);

  /// Pops the button in (0.5 s, OutBack) and calls `action` (may be null) when it is fully up.
  /// Stops a running hide: its completion never runs.
  void ShowButton(std::function<void()> action);
  /// Shrinks the button away (0.1 s, InBack), then calls `action` (may be null) and deactivates
  /// the button's object. Stops a running show: its completion never runs.
  void HideButton(std::function<void()> action);
  /// The buy icon shrinks away over 0.1 s, then the upgrade icon grows to 0.95 over 0.1 s.
  void ChangeIcon();
  /// Bounces once when the button turns from disabled to enabled, then sets the flag.
  void ToggleButtonState(bool value) override;

  /// The button's own rectangle.
  engine::RectTransform* Rect() const;
  /// Shown or showing: true from `ShowButton` until `HideButton`, set at the start of either.
  bool IsActive() const { return _isActive; }

 protected:
  void Start() override;

 private:
  /// Takes the rectangle and the clickable element, and wires the click, once.
  void Wire();
  /// A tap: the light haptic, the bounce, then the lot's action. A button that is hiding or
  /// hidden ignores taps, so a late tap cannot undo its hide.
  void OnClick();
  /// The shared bounce. It cuts a running pop-in short at full size, so that pop-in's
  /// completion runs at once instead of never.
  void BounceButton();
  void EndShow();

  bool _isActive = false;
  bool _isWired = false;
  /// A pop-in is running; `_showAction` is its completion.
  bool _isShowing = false;
  std::function<void()> _showAction;
};

}  // namespace game
