/*
 * Runs a buy button with two faces: a tap on the question rect starts the unit's zoom and swaps in
 * the upgrade rect, whose taps then charge the price and raise the level. `_button` points at the
 * current face, so the affordability check made each frame in `Update` acts on that face. Money is
 * taken in `Upgrade`, which the question face reaches through the zoom callback and the upgrade
 * face directly. A unit from the save skips the purchase through `Load`.
 */
#include "game/ui/UpgradeButton.h"

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/GameManager.h"
#include "game/core/UIManager.h"
#include "game/units/Unit.h"
#include "game/units/UnitController.h"

namespace game {

void UpgradeButton::Describe(engine::FieldTable<UpgradeButton>& t) {
  DescribeBase(t);
  t.Field("mainImage", &UpgradeButton::mainImage)
      .Field("enabledIcon", &UpgradeButton::enabledIcon)
      .Field("disabledIcon", &UpgradeButton::disabledIcon)
      .Field("buttonRect", &UpgradeButton::buttonRect)
      .Field("questionRect", &UpgradeButton::questionRect)
      .Field("upgradePriceText", &UpgradeButton::upgradePriceText)
      .Optional();
}

void UpgradeButton::Awake() {
  Init();
  if (descriptionText != nullptr) {
    const glm::vec3 s = descriptionText->GetTransform().LocalScale();
    // `Upgrade` builds both halves of its pulse from this fixed value, not from the current scale,
    // so fast taps that cut a pulse short cannot make the label creep larger.
    descriptionBaseScale = {s.x, s.y};
  }
}

void UpgradeButton::Init() {
  ButtonBase::Init();
  if (questionRect != nullptr) {
    _button = questionRect->GetComponent<engine::Button>();
    if (_button != nullptr) {
      _button->onClick.Add(engine::Delegate<void()>::Bind<&UpgradeButton::BuyUnit>(this));
    }
    // The question face pops in.
    engine::KillTweens(*questionRect);
    questionRect->GetTransform().SetLocalScale(glm::vec3(0.0f));
    engine::DoScale(*questionRect, 1.0f, 0.5f).SetEase(engine::Ease::OutBack);
  }
  // `GrowIn` zeroes the size and needs this designed size as its target, so it has to be read
  // before the first growth.
  if (_rect != nullptr) _sizeDeltaDefault = _rect->sizeDelta;
}

void UpgradeButton::Update() {
  if (_unit == nullptr) return;
  // At level 0 the button keeps the price it already holds; from level 1 the unit's own price
  // replaces it, which is how a new price appears after an upgrade.
  if (_unit->Level() > 0) SetPrice(static_cast<double>(_unit->Price()));
  if (upgradePriceText != nullptr) {
    _upgradePriceShown.Show(*upgradePriceText, _price, [](double p) { return UIManager::ConvertDouble(p) + " $"; });
  }
  if (descriptionText != nullptr) {
    _modShown.Show(*descriptionText, _unit->GetMod(), [](double m) { return UIManager::ConvertDouble(m) + "x"; });
  }
  const GameManager* gm = GameManager::Instance(GetScene());
  // Equality counts: at a price of 50 a balance of exactly 50 enables the button. Without a game
  // manager it is disabled.
  ToggleButtonState(gm != nullptr && gm->Money() >= _price);
}

void UpgradeButton::ToggleButtonState(bool value) {
  if (_button == nullptr) return;
  // Every frame calls this, so the bounce marks exactly the change to affordable.
  if (!_button->Interactable() && value) Bounce();
  ButtonBase::ToggleButtonState(value);
  if (mainImage != nullptr) mainImage->SetSprite(value ? enabledIcon : disabledIcon);
}

void UpgradeButton::BuyUnit() {
  // One purchase per question face: it keeps taking taps while it shrinks away.
  if (_upgradeFace) return;
  if (_unit != nullptr) {
    // The charge waits for the zoom's callback, while the face changes at once below. The callback
    // holds `this`, so the button has to outlive the zoom.
    if (UnitController* controller = UnitController::Instance(GetScene())) controller->ZoomUnit(*_unit, [this] { Upgrade(); });
  }
  GetScene().GetHaptics().Play(engine::HapticPreset::Light);
  ChangeButton();
}

void UpgradeButton::ChangeButton() {
  // Set here and not in `BuyUnit`, so a button restored by `Load` ignores late taps on its
  // question face too.
  _upgradeFace = true;
  if (buttonRect != nullptr) {
    engine::WorldObject* question = questionRect != nullptr ? &questionRect->Object() : nullptr;
    ShowRect(*buttonRect, [this, question] {
      // Deactivated in the callback because an object switched off right away would not be seen
      // shrinking.
      if (question != nullptr) question->SetActive(false);
      if (_action) _action();
    });
  }
  if (questionRect != nullptr) {
    engine::KillTweens(*questionRect);
    // A quick tap or `Load` can cut the pop-in short; starting from 1 gives the shrink its full
    // range.
    questionRect->GetTransform().SetLocalScale(glm::vec3(1.0f));
    engine::DoScale(*questionRect, 0.0f, 0.5f).SetEase(engine::Ease::Linear);
  }
  _button = buttonRect != nullptr ? buttonRect->GetComponent<engine::Button>() : nullptr;
  if (_button != nullptr) {
    // Cleared first so that a repeated call cannot bind `UpgradeUnit` twice and charge two
    // upgrades for one tap.
    _button->onClick.Clear();
    _button->onClick.Add(engine::Delegate<void()>::Bind<&UpgradeButton::UpgradeUnit>(this));
  }
}

void UpgradeButton::UpgradeUnit() {
  // The upgrade face pops in under the question face at the purchase, before the unit is
  // bought (0.3 s into the zoom): a tap on it then is the purchase's double tap, not an upgrade.
  if (_unit != nullptr && _unit->Level() < 1) return;
  Upgrade();
  Bounce();
}

void UpgradeButton::Upgrade() {
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->AddMoney(-_price);
  GetScene().GetHaptics().Play(engine::HapticPreset::Light);
  if (descriptionText != nullptr) {
    // The description pulses; its z scale stays as designed (a flat z would make the label's
    // matrix singular for hit tests).
    engine::Transform& t = descriptionText->GetTransform();
    const float z = t.LocalScale().z;
    engine::KillTweens(t);
    // A base of 1.0 swells to 1.1 in 0.1 s and is back at 1.0 after 0.2 s; the delay keeps the
    // return from competing with the swell.
    engine::DoScale(t, glm::vec3(descriptionBaseScale.x + 0.1f, descriptionBaseScale.y + 0.1f, z), 0.1f);
    engine::DoScale(t, glm::vec3(descriptionBaseScale.x, descriptionBaseScale.y, z), 0.1f).SetDelay(0.1f);
  }
  if (_unit != nullptr) _unit->Upgrade();
}

// Goes around `Upgrade`, so restoring a unit takes no money and adds no level.
void UpgradeButton::Load() {
  ChangeButton();
  if (_unit != nullptr) SetPrice(static_cast<double>(_unit->Price()));
}

void UpgradeButton::MoveButton() { StartRoutine(GrowIn(0.0f)); }

engine::Routine UpgradeButton::GrowIn(float delay) {
  co_await engine::WaitSeconds(delay);
  if (_rect == nullptr) co_return;
  // An earlier growth still running would compete for the size, so it ends before the reset to
  // zero.
  engine::KillTweens(*_rect);
  _rect->SetSizeDelta({0.0f, 0.0f});
  engine::DoSizeDelta(*_rect, _sizeDeltaDefault, 0.2f).SetEase(engine::Ease::Linear);
}

}  // namespace game
