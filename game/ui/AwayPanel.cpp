/*
 * Opens, fills and closes the panel from what the away controller currently owes. `Refresh` makes
 * all these transitions: `Start` subscribes it to the controller's event and runs it once, and
 * `Collect` runs it again after paying. The town's taps are switched off on opening and back on at
 * closing, or in `OnDestroy` if the panel is still open then.
 */
#include "game/ui/AwayPanel.h"

#include <string>

#include "engine/core/Scene.h"
#include "engine/core/WorldObject.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/Sounds.h"
#include "game/core/UIManager.h"
#include "game/progress/AwayController.h"
#include "game/ui/SettingsPanel.h"

namespace game {

namespace {
// Adding and removing both build the delegate here, so the one removed binds the same method and
// object as the one added.
engine::Delegate<void()> RefreshListener(AwayPanel* self) { return engine::Delegate<void()>::Bind<&AwayPanel::Refresh>(self); }
}  // namespace

void AwayPanel::Describe(engine::FieldTable<AwayPanel>& t) {
  t.Field("panel", &AwayPanel::panel)
      .Field("card", &AwayPanel::card)
      .Optional()
      .Field("timeText", &AwayPanel::timeText)
      .Field("moneyText", &AwayPanel::moneyText)
      .Field("starsText", &AwayPanel::starsText)
      .Optional()
      .Field("collectButton", &AwayPanel::collectButton)
      .Field("settings", &AwayPanel::settings)
      .Optional();
}

void AwayPanel::Start() {
  // Comes before `Refresh`, which may open the panel at once when money is already waiting.
  if (panel != nullptr) panel->SetActive(false);
  if (collectButton != nullptr) collectButton->onClick.Add(engine::Delegate<void()>::Bind<&AwayPanel::Collect>(this));
  if (AwayController* away = AwayController::Instance(GetScene())) {
    away->OnOwedChanged.Add(RefreshListener(this));
    _listening = true;
    Refresh();
  }
}

void AwayPanel::OnDestroy() {
  if (_listening) {
    if (AwayController* away = AwayController::Instance(GetScene())) away->OnOwedChanged.Remove(RefreshListener(this));
  }
  if (_isOpen) SetTownTaps(true);
}

void AwayPanel::SetTownTaps(bool enabled) { engine::PhysicsWorld::Of(GetScene()).SetTapsEnabled(enabled); }

void AwayPanel::Refresh() {
  const AwayController* away = AwayController::Instance(GetScene());
  const std::optional<AwayController::Waiting> owed = away != nullptr ? away->Owed() : std::nullopt;
  if (!owed) {
    // Leaving early keeps a panel that is already closed from switching on taps that another open
    // panel has switched off.
    if (!_isOpen) return;
    _isOpen = false;
    if (card != nullptr) {
      engine::KillTweens(*card);
      // Killing the pop-in can leave the card partly grown, so its full scale is put back.
      card->GetTransform().SetLocalScale(glm::vec3(1.0f));
    }
    if (panel != nullptr) panel->SetActive(false);
    SetTownTaps(true);
    return;
  }
  if (timeText != nullptr) timeText->SetText(AwayController::DurationText(owed->seconds));
  if (moneyText != nullptr) moneyText->SetText(UIManager::ConvertDouble(owed->money));
  if (starsText != nullptr) {
    starsText->Object().SetActive(owed->stars > 0);
    starsText->SetText("+ " + std::to_string(owed->stars) + (owed->stars == 1 ? " star" : " stars"));
  }
  // The texts above follow a changed amount even while the panel is open. The steps below belong
  // to opening alone, so the pop-in does not replay.
  if (_isOpen) return;
  _isOpen = true;
  // Must precede switching the taps off: the settings panel also holds them off while open, so
  // closing it later could switch them back on.
  if (settings != nullptr && settings->IsOpen()) settings->Close();
  if (panel != nullptr) panel->SetActive(true);
  SetTownTaps(false);
  if (card != nullptr) {
    engine::KillTweens(*card);
    card->GetTransform().SetLocalScale(glm::vec3(0.85f, 0.85f, 1.0f));
    engine::DoScale(*card, 1.0f, 0.18f).SetEase(engine::Ease::OutBack);
  }
}

void AwayPanel::Collect() {
  AwayController* away = AwayController::Instance(GetScene());
  if (away == nullptr) return;
  // Asked before paying, since afterwards nothing may be owed. Sound and haptics then play only
  // when there was something to collect.
  const bool owed = away->Owed().has_value();
  away->Collect();
  if (owed) {
    PlaySound(GetScene(), sound::kCoin);
    GetScene().GetHaptics().Play(engine::HapticPreset::Light);
  }
  // The controller's event closed the panel; a controller that paid nothing closes it too.
  Refresh();
}

}  // namespace game
