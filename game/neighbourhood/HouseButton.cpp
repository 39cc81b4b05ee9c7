/*
 * Shows, hides and bounces a house lot's button and forwards its taps to the stored action. The
 * lot may call in before Start, so the operations that need the references go through Wire, which
 * does its work once. _isShowing and _showAction hold the completion of a running pop-in; EndShow
 * consumes it, whether the tween ends or a bounce cuts it short, and HideButton discards it.
 */
#include "game/neighbourhood/HouseButton.h"

#include <utility>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"

namespace game {

void HouseButton::Describe(engine::FieldTable<HouseButton>& t) {
  DescribeBase(t);
  t.Field("buyIcon", &HouseButton::buyIcon).Field("upgradeIcon", &HouseButton::upgradeIcon);
}

void HouseButton::Start() { Wire(); }

void HouseButton::Wire() {
  if (_isWired) return;
  _isWired = true;
  if (_rect == nullptr) Init();
  _button = GetComponent<engine::Button>();
  if (_button != nullptr) _button->onClick.Add(engine::Delegate<void()>::Bind<&HouseButton::OnClick>(this));
}

engine::RectTransform* HouseButton::Rect() const {
  return _rect != nullptr ? _rect : GetComponent<engine::RectTransform>();
}

void HouseButton::ShowButton(std::function<void()> action) {
  Wire();
  _isActive = true;
  _isShowing = true;
  _showAction = std::move(action);
  if (_rect == nullptr) {
    EndShow();
    return;
  }
  ShowRect(*_rect, [this] { EndShow(); });
}

void HouseButton::EndShow() {
  if (!_isShowing) return;
  _isShowing = false;
  // Moved out and cleared before the call, so an action that calls ShowButton again can store a
  // new completion without losing it.
  std::function<void()> action = std::move(_showAction);
  _showAction = nullptr;
  if (action) action();
}

void HouseButton::HideButton(std::function<void()> action) {
  Wire();
  _isActive = false;
  _isShowing = false;
  _showAction = nullptr;
  auto finish = [this, action = std::move(action)] {
    if (action) action();
    Object().SetActive(false);
  };
  if (_rect == nullptr) {
    finish();
    return;
  }
  engine::KillTweens(*_rect);
  engine::DoScale(*_rect, 0.0f, 0.1f).SetEase(engine::Ease::InBack).OnComplete(std::move(finish));
}

void HouseButton::ChangeIcon() {
  if (buyIcon != nullptr) {
    engine::KillTweens(*buyIcon);
    engine::DoScale(*buyIcon, 0.0f, 0.1f).SetEase(engine::Ease::InSine);
  }
  if (upgradeIcon != nullptr) {
    engine::KillTweens(*upgradeIcon);
    // The delay equals the buy icon's shrink time, so the icons change one after the other and the
    // swap ends at 0.2 s.
    engine::DoScale(*upgradeIcon, 0.95f, 0.1f).SetEase(engine::Ease::OutSine).SetDelay(0.1f);
  }
}

void HouseButton::ToggleButtonState(bool value) {
  Wire();
  if (_button == nullptr) return;
  // The lot calls this every frame, so the bounce marks exactly the change to enabled.
  if (!_button->Interactable() && value) BounceButton();
  ButtonBase::ToggleButtonState(value);
}

void HouseButton::BounceButton() {
  const bool cutsPopIn = _isShowing;
  Bounce();
  if (cutsPopIn) EndShow();
}

void HouseButton::OnClick() {
  if (!_isActive) return;
  GetScene().GetHaptics().Play(engine::HapticPreset::Light);
  // Comes before the action, so a pop-in's pending completion has already run when the lot handles
  // the tap.
  BounceButton();
  if (_action) _action();
}

}  // namespace game
