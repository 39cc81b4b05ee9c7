/*
 * Holds what the priced buttons share: label text, a stored click action and two animations. The
 * setters return the button itself for chaining and pass over a label that is not there, though
 * the price is stored either way. _rect is filled by Init and _button by a subclass, so both are
 * checked before use.
 */
#include "game/core/ButtonBase.h"

#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/UIManager.h"

namespace game {

std::vector<engine::FieldInfo> ButtonBase::BaseFields() {
  engine::FieldTable<ButtonBase> t;
  t.Field("descriptionText", &ButtonBase::descriptionText)
      .Optional()
      .Field("priceText", &ButtonBase::priceText)
      .Optional();
  return t.Take();
}

void ButtonBase::Describe(engine::FieldTable<ButtonBase>& t) { DescribeBase(t); }

void ButtonBase::Init() { _rect = GetComponent<engine::RectTransform>(); }

void ButtonBase::Bounce() {
  // A bounce may come before Init has run, so the rectangle is looked up on demand.
  if (_rect == nullptr) Init();
  if (_rect != nullptr) UIManager::Bounce(*_rect, 1.0f, 1.1f);
}

void ButtonBase::ShowRect(engine::RectTransform& button, std::function<void()> action) {
  // A tween still running on the scale would go on writing it and undo the reset to 0.
  engine::KillTweens(button);
  button.GetTransform().SetLocalScale(glm::vec3(0.0f));
  button.Object().SetActive(true);
  engine::Tween& pop = engine::DoScale(button, 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
  if (action) pop.OnComplete(std::move(action));
}

ButtonBase& ButtonBase::SetPrice(double price) {
  _price = price;
  if (priceText != nullptr) {
    _priceShown.Show(*priceText, price, [](double p) { return UIManager::ConvertDouble(p) + " $"; });
  }
  return *this;
}

ButtonBase& ButtonBase::SetDescription(std::string_view description) {
  if (descriptionText != nullptr) UIManager::SetText(*descriptionText, description);
  return *this;
}

ButtonBase& ButtonBase::SetAction(std::function<void()> action) {
  _action = std::move(action);
  return *this;
}

void ButtonBase::ToggleButtonState(bool value) {
  if (_button != nullptr) _button->SetInteractable(value);
}

}  // namespace game
