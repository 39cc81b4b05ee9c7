/*
 * Polls about once a second whether the player should hear that the save is at risk, and pops in a
 * card when so. Update drives Due, which weighs the store, the lots built, the settings panel and
 * the platform's answer; when it agrees, Show writes the record and animates the card. A tap ends
 * in Dismiss, directly or through OpenSettings. _done stops the polling, while _shown lets Dismiss
 * act once per showing.
 */
#include "game/ui/SaveWarning.h"

#include <glm/vec3.hpp>

#include "engine/core/Scene.h"
#include "engine/core/WorldObject.h"
#include "engine/platform/SaveExchange.h"
#include "engine/store/KeyValueStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/Sounds.h"
#include "game/neighbourhood/MapController.h"
#include "game/ui/SettingsPanel.h"

namespace game {

void SaveWarning::Describe(engine::FieldTable<SaveWarning>& t) {
  t.Field("card", &SaveWarning::card)
      .Field("openButton", &SaveWarning::openButton)
      .Field("closeButton", &SaveWarning::closeButton)
      .Field("settings", &SaveWarning::settings)
      .Field("lotsBuilt", &SaveWarning::lotsBuilt)
      .Optional();
}

void SaveWarning::Start() {
  if (card != nullptr) card->Object().SetActive(false);
  if (openButton != nullptr) openButton->onClick.Add(engine::Delegate<void()>::Bind<&SaveWarning::OpenSettings>(this));
  if (closeButton != nullptr) closeButton->onClick.Add(engine::Delegate<void()>::Bind<&SaveWarning::Dismiss>(this));
}

void SaveWarning::Update() {
  if (_done) return;
  _sinceLook += GetScene().DeltaTime();
  if (_sinceLook < 1.0f) return;
  _sinceLook = 0.0f;
  if (Due()) Show();
}

bool SaveWarning::Due() {
  engine::Scene& scene = GetScene();
  const engine::SaveExchange* exchange = scene.GetSaveExchange();
  engine::KeyValueStore* store = scene.Store();
  if (exchange == nullptr || store == nullptr) return false;
  // The record's presence is what counts, not its value: an earlier session has shown the card, so
  // polling stops.
  if (store->GetString(kToldKey).has_value()) {
    _done = true;
    return false;
  }
  const MapController* map = MapController::Instance(scene);
  if (map == nullptr || map->BoughtCount() < lotsBuilt) return false;
  // Not over the panel (which says it all anyway).
  if (settings != nullptr && settings->IsOpen()) return false;
  // Three outcomes: an unknown answer leaves _done alone and is asked again a second later, known
  // and safe ends the polling, known and not safe shows the card.
  const engine::SaveSafety safety = exchange->Safety();
  // A protected save stays so for the session: no more looks.
  if (safety.known && safety.safe) _done = true;
  return safety.known && !safety.safe;
}

void SaveWarning::Show() {
  _done = true;
  _shown = true;
  // Used without a null check because Update calls Show only after Due has found a store.
  engine::KeyValueStore* store = GetScene().Store();
  store->SetString(kToldKey, "1");
  store->Save();
  if (card == nullptr) return;
  card->Object().SetActive(true);
  engine::KillTweens(*card);
  card->GetTransform().SetLocalScale(glm::vec3(0.0f, 0.0f, 1.0f));
  engine::DoScale(*card, 1.0f, 0.25f).SetEase(engine::Ease::OutBack);
}

void SaveWarning::Dismiss() {
  if (!_shown) return;
  _shown = false;
  PlaySound(GetScene(), sound::kTap);
  if (card != nullptr) card->Object().SetActive(false);
}

void SaveWarning::OpenSettings() {
  Dismiss();
  if (settings != nullptr) settings->Open();
}

}  // namespace game
