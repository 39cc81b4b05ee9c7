#include "game/ui/SettingsPanel.h"

#include "engine/core/Scene.h"
#include "engine/core/WorldObject.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/SaveTransfer.h"
#include "game/core/Sounds.h"
#include "game/ui/ToggleSwitch.h"

namespace game {

void SettingsPanel::Describe(engine::FieldTable<SettingsPanel>& t) {
  t.Field("gearButton", &SettingsPanel::gearButton)
      .Field("panel", &SettingsPanel::panel)
      .Field("card", &SettingsPanel::card)
      .Optional()
      .Field("compactHeight", &SettingsPanel::compactHeight)
      .Field("withoutUndoHeight", &SettingsPanel::withoutUndoHeight)
      .Optional()
      .Field("shade", &SettingsPanel::shade)
      .Optional()
      .Field("closeButton", &SettingsPanel::closeButton)
      .Field("soundSwitch", &SettingsPanel::soundSwitch)
      .Field("musicSwitch", &SettingsPanel::musicSwitch)
      .Field("hapticsSwitch", &SettingsPanel::hapticsSwitch)
      .Field("batterySaverSwitch", &SettingsPanel::batterySaverSwitch)
      .Field("exportButton", &SettingsPanel::exportButton)
      .Field("importButton", &SettingsPanel::importButton)
      .Field("undoButton", &SettingsPanel::undoButton);
}

void SettingsPanel::Awake() {
  // Before any start hook: the game's load already bounces the counters, with their haptic.
  _preferences = Preferences::Load(GetScene().Store());
  _preferences.Apply(GetScene());
}

void SettingsPanel::Start() {
  engine::Scene& scene = GetScene();
  // A platform may give the scene its sound after the creation hooks, before the first frame.
  _preferences.Apply(scene);

  if (gearButton != nullptr) gearButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Open>(this));
  if (closeButton != nullptr) closeButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Close>(this));
  if (shade != nullptr) shade->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Close>(this));
  for (ToggleSwitch* s : {soundSwitch, musicSwitch, hapticsSwitch, batterySaverSwitch}) {
    if (s != nullptr) s->OnChanged.Add(engine::Delegate<void()>::Bind<&SettingsPanel::OnSwitchChanged>(this));
  }
  if (soundSwitch != nullptr) soundSwitch->SetOn(_preferences.sound);
  if (musicSwitch != nullptr) musicSwitch->SetOn(_preferences.music);
  if (hapticsSwitch != nullptr) hapticsSwitch->SetOn(_preferences.haptics);
  if (batterySaverSwitch != nullptr) batterySaverSwitch->SetOn(_preferences.batterySaver);
  // No switch for what the device cannot do (a phone browser without vibration): its row goes.
  if (hapticsSwitch != nullptr && !scene.HapticsAvailable()) {
    engine::Transform* row = hapticsSwitch->GetTransform().Parent();
    (row != nullptr ? row->Object() : hapticsSwitch->Object()).SetActive(false);
  }

  if (exportButton != nullptr) exportButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Export>(this));
  if (importButton != nullptr) importButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Import>(this));
  if (undoButton != nullptr) undoButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::UndoImport>(this));
  if (card != nullptr) {
    _cardSize = card->SizeDelta();
    _cardAt = card->AnchoredPosition();
  }
  ShowSaveButtons();
  if (panel != nullptr) panel->SetActive(false);
}

void SettingsPanel::ShowSaveButtons() {
  engine::Scene& scene = GetScene();
  const bool canExchange = scene.GetSaveExchange() != nullptr;
  const bool canUndo = canExchange && scene.Store() != nullptr && KeptImports(*scene.Store()) > 0;
  if (exportButton != nullptr) exportButton->Object().SetActive(canExchange);
  if (importButton != nullptr) importButton->Object().SetActive(canExchange);
  if (undoButton != nullptr) undoButton->Object().SetActive(canUndo);
  if (card == nullptr) return;
  const float height = !canExchange && compactHeight > 0.0f ? compactHeight
                       : !canUndo && withoutUndoHeight > 0.0f ? withoutUndoHeight
                                                              : _cardSize.y;
  // Shrunk from the bottom and moved so that its centre stays where it was.
  const float cut = _cardSize.y - height;
  card->SetAnchoredPosition({_cardAt.x, _cardAt.y + (0.5f - card->pivot.y) * cut});
  card->SetSizeDelta({_cardSize.x, height});
}

void SettingsPanel::OnDestroy() {
  if (_isOpen) SetTownTaps(true);
}

void SettingsPanel::SetTownTaps(bool enabled) { engine::PhysicsWorld::Of(GetScene()).SetTapsEnabled(enabled); }

void SettingsPanel::Open() {
  if (_isOpen || panel == nullptr) return;
  _isOpen = true;
  PlaySound(GetScene(), sound::kTap);
  // The kept saves may have changed since the start: an import whose reload is still to come.
  ShowSaveButtons();
  panel->SetActive(true);
  SetTownTaps(false);
  if (card != nullptr) {
    engine::KillTweens(*card);
    card->GetTransform().SetLocalScale(glm::vec3(0.85f, 0.85f, 1.0f));
    engine::DoScale(*card, 1.0f, 0.18f).SetEase(engine::Ease::OutBack);
  }
}

void SettingsPanel::Close() {
  if (!_isOpen) return;
  _isOpen = false;
  PlaySound(GetScene(), sound::kTap);
  if (card != nullptr) {
    engine::KillTweens(*card);
    card->GetTransform().SetLocalScale(glm::vec3(1.0f));
  }
  if (panel != nullptr) panel->SetActive(false);
  SetTownTaps(true);
}

void SettingsPanel::OnSwitchChanged() {
  if (soundSwitch != nullptr) _preferences.sound = soundSwitch->IsOn();
  if (musicSwitch != nullptr) _preferences.music = musicSwitch->IsOn();
  if (hapticsSwitch != nullptr) _preferences.haptics = hapticsSwitch->IsOn();
  if (batterySaverSwitch != nullptr) _preferences.batterySaver = batterySaverSwitch->IsOn();
  engine::Scene& scene = GetScene();
  _preferences.Apply(scene);
  _preferences.Save(scene.Store());
  // Heard only when sound is on: switching it on answers with a tap, off is silent.
  PlaySound(scene, sound::kTap);
  scene.GetHaptics().Play(engine::HapticPreset::Light);
}

void SettingsPanel::Export() { ExportSave(GetScene()); }

void SettingsPanel::Import() { ImportSave(GetScene()); }

void SettingsPanel::UndoImport() { game::UndoImport(GetScene()); }

}  // namespace game
