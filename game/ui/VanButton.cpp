/*
 * Takes the van's call button from pop-in to tap to hiding. Init finds the click component and
 * wires it to CallVan. ButtonTurnOn shows the button while the unit's level still allows a run,
 * and CallVan or Update hides it again. ShowRect and HideButton keep _isActive in step with what
 * was last asked for, which lets Update start the hiding once instead of on each frame.
 */
#include "game/ui/VanButton.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/UIManager.h"
#include "game/units/Unit.h"
#include "game/units/Van.h"

namespace game {

void VanButton::Describe(engine::FieldTable<VanButton>& t) {
  DescribeBase(t);
  t.Field("timeText", &VanButton::timeText).Field("icon", &VanButton::icon).Field("icons", &VanButton::icons);
}

void VanButton::Init() {
  ButtonBase::Init();
  // Looked up before SetAction, which wires no click while _button is null.
  _button = GetComponent<engine::Button>();
  SetAction(nullptr);
}

ButtonBase& VanButton::SetAction(std::function<void()> action) {
  ButtonBase::SetAction(std::move(action));
  if (_button != nullptr) {
    // Cleared first because ButtonTurnOn can run Init again, and a second handler would call the
    // van twice per tap.
    _button->onClick.Clear();
    _button->onClick.Add(engine::Delegate<void()>::Bind<&VanButton::CallVan>(this));
  }
  return *this;
}

void VanButton::ShowRect(engine::RectTransform& button, std::function<void()> action) {
  if (action) action();
  ButtonBase::ShowRect(button, action);
  _isActive = true;
}

void VanButton::HideButton() {
  if (_rect != nullptr) {
    engine::KillTweens(*_rect);
    engine::DoScale(*_rect, 0.0f, 0.5f).SetEase(engine::Ease::InBack);
  }
  _isActive = false;
}

void VanButton::DisplayTime(float timeToDisplay) {
  if (timeText == nullptr) return;
  if (timeToDisplay > 0.0f) {
    const int minutes = static_cast<int>(std::floor(timeToDisplay / 60.0f));
    const int seconds = static_cast<int>(std::floor(std::fmod(timeToDisplay, 60.0f)));
    // 75.5 s gives 1 minute and 15 seconds, value 75 and text "01:15". 0.4 s gives value 0 and
    // "00:00", so -1 stays free for "GO".
    _timeShown.Show(*timeText, minutes * 60.0 + seconds, [minutes, seconds](double) {
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d", minutes, seconds);
      return std::string(text);
    });
  } else {
    _timeShown.Show(*timeText, -1.0, [](double) { return std::string("GO"); });
  }
}

void VanButton::ButtonTurnOn(std::function<void()> action) {
  if (_unit == nullptr || _unit->Level() > Van::kLastRunLevel) return;
  if (_rect == nullptr) Init();
  if (_rect != nullptr) ShowRect(*_rect, std::move(action));
}

void VanButton::CallVan() {
  GetScene().GetHaptics().Play(engine::HapticPreset::Light);
  if (_unit != nullptr) {
    _unit->Object().SetActive(true);
    _unit->Spawn(false);
  }
  HideButton();
}

void VanButton::Update() {
  if (_unit != nullptr && _unit->Level() <= Van::kLastRunLevel) {
    // A negative level would turn into a huge index in the cast, so it counts as 0.
    const auto level = static_cast<std::size_t>(std::max(_unit->Level(), 0));
    if (icon != nullptr && level < icons.size()) icon->SetSprite(icons[level]);
    return;
  }
  if (_isActive) HideButton();
}

}  // namespace game
