/*
 * Turns the units' events into changes on the button row. Awake subscribes to UnitEvents and
 * OnDestroy unsubscribes; in between, Offered reveals and wires a unit's button, the van handlers
 * pass their event on to the van's button, and Zooming scales the row away and back. A tap on a
 * button's upgrade face calls the UnitController, so offering the next unit is requested here and
 * carried out there. Offered also starts _layoutTimer, during which Update lays the row out every
 * frame.
 */
#include "game/ui/UnitPanel.h"

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/tips/TipsManager.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"
#include "game/units/UnitController.h"

namespace game {

namespace {

/// The chain's unit whose offer brings the speed tip (the second: the player has bought once).
constexpr std::size_t kSpeedTipUnit = 1;

// The method is a template argument, so Add and Remove name the same listener by repeating the
// same expression; Args must match the event's own arguments.
template <auto Method, class... Args>
engine::Delegate<void(Args...)> Listener(UnitPanel* self) {
  return engine::Delegate<void(Args...)>::template Bind<Method>(self);
}

}  // namespace

void UnitPanel::Describe(engine::FieldTable<UnitPanel>& t) {
  t.Field("buttons", &UnitPanel::buttons)
      .Field("vanButton", &UnitPanel::vanButton)
      .Field("layout", &UnitPanel::layout)
      .Field("newServicesText", &UnitPanel::newServicesText)
      .Optional()
      .Field("panel", &UnitPanel::panel);
}

void UnitPanel::Awake() {
  UnitEvents& e = UnitController::Events(GetScene());
  e.offered.Add(Listener<&UnitPanel::Offered, std::size_t, bool>(this));
  e.vanShown.Add(Listener<&UnitPanel::VanShown>(this));
  e.vanOffered.Add(Listener<&UnitPanel::VanOffered>(this));
  e.vanCountdown.Add(Listener<&UnitPanel::VanCountdown, float>(this));
  e.vanReady.Add(Listener<&UnitPanel::VanReady, bool>(this));
  e.zooming.Add(Listener<&UnitPanel::Zooming, bool>(this));
  _listening = true;
}

void UnitPanel::OnDestroy() {
  // A panel destroyed before its Awake ran has nothing to remove.
  if (!_listening) return;
  UnitEvents& e = UnitController::Events(GetScene());
  e.offered.Remove(Listener<&UnitPanel::Offered, std::size_t, bool>(this));
  e.vanShown.Remove(Listener<&UnitPanel::VanShown>(this));
  e.vanOffered.Remove(Listener<&UnitPanel::VanOffered>(this));
  e.vanCountdown.Remove(Listener<&UnitPanel::VanCountdown, float>(this));
  e.vanReady.Remove(Listener<&UnitPanel::VanReady, bool>(this));
  e.zooming.Remove(Listener<&UnitPanel::Zooming, bool>(this));
}

void UnitPanel::Offered(std::size_t index, bool restored) {
  UnitController* units = UnitController::Instance(GetScene());
  if (units == nullptr) return;
  // Half a second of repeated layout, so the neighbours make room while the new button grows.
  _layoutTimer = 0.5f;
  if (layout != nullptr) layout->SetEnabled(false);
  UpgradeButton* button = index < buttons.size() ? buttons[index] : nullptr;
  if (button != nullptr) {
    button->Object().SetActive(true);
    button->SetUnit(units->ChainUnit(index));
    // In a chain of three, button 0 offers unit 1, button 1 offers unit 2, and button 2 has no
    // successor, so it scales up the new-services note instead.
    if (index + 1 < units->chain.size()) {
      button->SetAction([units, index] { units->Offer(index + 1, false); });
    } else {
      button->SetAction([this] {
        if (newServicesText != nullptr) engine::DoScale(*newServicesText, 1.0f, 0.1f);
      });
    }
    button->SetPrice(units->UnlockPrice(index));
    button->MoveButton();
  }
  // A restored offer comes from a saved game: the button loads its state, and the speed tip is
  // kept for a fresh offer.
  if (restored) {
    if (button != nullptr) button->Load();
  } else if (index == kSpeedTipUnit) {
    if (TipsManager* tips = TipsManager::Instance(GetScene())) tips->ShowSpeedTip();
  }
}

void UnitPanel::Update() {
  _layoutTimer -= DeltaTime();
  if (_layoutTimer > 0.0f) UpdateLayout();
}

void UnitPanel::UpdateLayout() {
  if (layout == nullptr) return;
  // Switching the group off and on makes it arrange the row again at the buttons' current sizes.
  layout->SetEnabled(false);
  layout->SetEnabled(true);
}

void UnitPanel::VanShown() {
  if (vanButton != nullptr) vanButton->Object().SetActive(true);
}

void UnitPanel::VanOffered() {
  UnitController* units = UnitController::Instance(GetScene());
  if (vanButton == nullptr || units == nullptr) return;
  vanButton->SetUnit(units->GetVan());
  // The button's action goes back to the controller, which restarts the van's timer.
  vanButton->ButtonTurnOn([units] { units->ResetVanTimer(); });
}

void UnitPanel::VanCountdown(float seconds) {
  if (vanButton != nullptr) vanButton->DisplayTime(seconds);
}

void UnitPanel::VanReady(bool ready) {
  if (vanButton != nullptr) vanButton->ToggleButtonState(ready);
}

void UnitPanel::Zooming(bool zooming) {
  if (panel == nullptr) return;
  if (zooming) {
    engine::DoScale(*panel, 0.0f, 0.2f);
  } else {
    // Returns after a 1.5 s pause to 0.9, the row's resting scale, not to 1.
    engine::DoScale(*panel, 0.9f, 0.2f).SetDelay(1.5f);
  }
}

}  // namespace game
