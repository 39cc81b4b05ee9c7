/*
 * Runs the settings card: the preference switches, the save's rows and the modal state over the
 * town. Awake loads the preferences; Start records the designer's layout, wires the buttons and
 * calls ShowSaveButtons, which turns the platform's SaveSafety into visible rows and ends in
 * Restack to close the gaps. Open refreshes those rows and turns the town's taps off, Update
 * repeats the refresh when the platform's answer changes, and Close turns the taps on again. The
 * layout must be recorded before the first Restack, since later ones are computed from it.
 */
#include "game/ui/SettingsPanel.h"

#include <array>

#include "engine/core/Scene.h"
#include "engine/core/WorldObject.h"
#include "engine/physics/Physics.h"
#include "engine/platform/SaveExchange.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/GameContext.h"
#include "game/core/SaveTransfer.h"
#include "game/core/Sounds.h"
#include "game/ui/ToggleSwitch.h"

namespace game {

void SettingsPanel::Describe(engine::FieldTable<SettingsPanel>& t) {
  t.Field("gearButton", &SettingsPanel::gearButton)
      .Field("panel", &SettingsPanel::panel)
      .Field("card", &SettingsPanel::card)
      .Optional()
      .Field("rows", &SettingsPanel::rows)
      .Optional()
      .Field("rowGap", &SettingsPanel::rowGap)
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
      .Field("undoButton", &SettingsPanel::undoButton)
      .Field("saveWhere", &SettingsPanel::saveWhere)
      .Optional()
      .Field("saveSafety", &SettingsPanel::saveSafety)
      .Optional()
      .Field("safeColor", &SettingsPanel::safeColor)
      .Optional()
      .Field("atRiskColor", &SettingsPanel::atRiskColor)
      .Optional()
      .Field("installButton", &SettingsPanel::installButton)
      .Optional()
      .Field("installSteps", &SettingsPanel::installSteps)
      .Optional()
      .Field("exportFileButton", &SettingsPanel::exportFileButton)
      .Optional()
      .Field("shareFileButton", &SettingsPanel::shareFileButton)
      .Optional()
      .Field("importFileButton", &SettingsPanel::importFileButton)
      .Optional();
}

namespace {

// Start adds this delegate and OnDestroy removes it, so both build it here from the same method
// and object. The target is public because a free function cannot name the panel's private
// KeepSave.
engine::Delegate<void()> KeepSaveListener(SettingsPanel* self) {
  return engine::Delegate<void()>::Bind<&SettingsPanel::KeepSaveAfterPurchase>(self);
}

/// The row an element sits in: its parent where that is one of the card's rows, else itself.
engine::WorldObject& RowOf(engine::Component& element, const std::vector<engine::RectTransform*>& rows) {
  // Only the direct parent is compared. A button placed straight on the card has a parent that is
  // not in `rows`, so the button's own object stands for its row.
  engine::Transform* parent = element.GetTransform().Parent();
  for (const engine::RectTransform* row : rows) {
    if (row != nullptr && parent != nullptr && &row->GetTransform() == parent) return parent->Object();
  }
  return element.Object();
}

}  // namespace

void SettingsPanel::Awake() {
  // Before any start hook: the game's load already bounces the counters, with their haptic.
  _preferences = Preferences::Load(GetScene().Store());
  _preferences.Apply(GetScene());
}

void SettingsPanel::Start() {
  engine::Scene& scene = GetScene();
  // Every purchase is a tap of the player's: the moment a browser lets a page ask to keep its
  // storage. The platform asks once.
  GameContext::Of(scene).bought.Add(KeepSaveListener(this));
  // One entry for each row, with a zero placeholder for a null one, so that _rowAt[i] belongs to
  // rows[i] in Restack.
  _rowAt.clear();
  for (const engine::RectTransform* row : rows) _rowAt.push_back(row != nullptr ? row->AnchoredPosition() : glm::vec2(0.0f));
  // A platform may give the scene its sound after the creation hooks, before the first frame.
  _preferences.Apply(scene);

  if (gearButton != nullptr) gearButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Open>(this));
  if (closeButton != nullptr) closeButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Close>(this));
  if (shade != nullptr) shade->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Close>(this));
  for (ToggleSwitch* s : {soundSwitch, musicSwitch, hapticsSwitch, batterySaverSwitch}) {
    if (s != nullptr) s->OnChanged.Add(engine::Delegate<void()>::Bind<&SettingsPanel::OnSwitchChanged>(this));
  }
  // SetOn does not raise OnChanged, so filling the switches one by one never reaches
  // OnSwitchChanged, which would read the switches not yet set back into the preferences.
  if (soundSwitch != nullptr) soundSwitch->SetOn(_preferences.sound);
  if (musicSwitch != nullptr) musicSwitch->SetOn(_preferences.music);
  if (hapticsSwitch != nullptr) hapticsSwitch->SetOn(_preferences.haptics);
  if (batterySaverSwitch != nullptr) batterySaverSwitch->SetOn(_preferences.batterySaver);
  // No switch for what the device cannot do (a phone browser without vibration): its row goes.
  if (hapticsSwitch != nullptr && !scene.HapticsAvailable()) {
    // Hidden ahead of ShowSaveButtons below, whose Restack then closes the gap if this is one of
    // `rows`.
    engine::Transform* row = hapticsSwitch->GetTransform().Parent();
    (row != nullptr ? row->Object() : hapticsSwitch->Object()).SetActive(false);
  }

  if (exportButton != nullptr) exportButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Export>(this));
  if (importButton != nullptr) importButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Import>(this));
  if (undoButton != nullptr) undoButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::UndoImport>(this));
  if (exportFileButton != nullptr) exportFileButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::ExportFile>(this));
  if (shareFileButton != nullptr) shareFileButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::ShareFile>(this));
  if (importFileButton != nullptr) importFileButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::ImportFile>(this));
  if (installButton != nullptr) installButton->onClick.Add(engine::Delegate<void()>::Bind<&SettingsPanel::Install>(this));
  // Taken before ShowSaveButtons, whose Restack resizes and moves the card; taken later, the
  // shrunken card would pass for the full layout.
  if (card != nullptr) {
    _cardSize = card->SizeDelta();
    _cardAt = card->AnchoredPosition();
  }
  ShowSaveButtons();
  if (panel != nullptr) panel->SetActive(false);
}

// Works in two passes: each element is first switched by what the platform and store allow, then
// each button row by whether a button in it is still on. Restack comes last because it reads the
// rows' final state.
void SettingsPanel::ShowSaveButtons() {
  engine::Scene& scene = GetScene();
  engine::SaveExchange* exchange = scene.GetSaveExchange();
  const bool canExchange = exchange != nullptr;
  const bool canUndo = canExchange && scene.Store() != nullptr && KeptImports(*scene.Store()) > 0;
  // This snapshot is what Update compares with, so a refresh also restarts the half-second wait.
  _safety = canExchange ? exchange->Safety() : engine::SaveSafety{};
  _sinceSafety = 0.0f;
  const engine::SaveSafety& s = _safety;
  auto show = [](engine::Component* c, bool on) {
    if (c != nullptr) c->Object().SetActive(on);
  };
  auto showRow = [this](engine::Component* c, bool on) {
    if (c != nullptr) RowOf(*c, rows).SetActive(on);
  };
  // Both lines stay hidden until the platform knows the answer, so the at-risk text set below is
  // not seen for a save whose state is merely unknown.
  showRow(saveWhere, canExchange && s.known);
  showRow(saveSafety, canExchange && s.known);
  if (saveWhere != nullptr) saveWhere->SetText(s.where);
  if (saveSafety != nullptr) {
    saveSafety->SetText(s.safe ? kSafeText : kAtRiskText);
    saveSafety->color = s.safe ? safeColor : atRiskColor;
  }
  // The button and the written steps have separate flags, and both go once the game is installed.
  showRow(installButton, canExchange && s.canInstall && !s.installed);
  showRow(installSteps, canExchange && s.installSteps && !s.installed);
  show(exportFileButton, canExchange && s.files);
  show(exportButton, canExchange);
  show(importFileButton, canExchange && s.files);
  show(importButton, canExchange);
  show(shareFileButton, canExchange && s.files && s.shareFiles);
  show(undoButton, canUndo);
  // A row of buttons shows while one of them does.
  const std::array<engine::Button*, 6> saveButtons = {exportFileButton, exportButton, importFileButton,
                                                      importButton,     shareFileButton, undoButton};
  // If exportFileButton and exportButton share a row and the platform has no files, the first is
  // off but the second keeps the row shown. Buttons sharing a row reach the same result again, and
  // a button that is its own row just keeps the state it has.
  for (engine::Button* b : saveButtons) {
    if (b == nullptr) continue;
    engine::WorldObject& row = RowOf(*b, rows);
    bool any = false;
    // Asks for each button's own flag, set by `show` above, so a row hidden by an earlier refresh
    // can come back.
    for (engine::Button* other : saveButtons) any = any || (other != nullptr && &RowOf(*other, rows) == &row && other->Object().ActiveSelf());
    row.SetActive(any);
  }
  Restack();
}

// `cut` grows by the height and gap of each hidden row, and the shown rows after it move up by
// that sum. With rows 60 high, a gap of 10 and places at y -40, -110 and -180, hiding the second
// gives a cut of 70: the third moves to -110 and a card 400 high becomes 330.
void SettingsPanel::Restack() {
  float cut = 0.0f;
  for (std::size_t i = 0; i < rows.size() && i < _rowAt.size(); ++i) {
    engine::RectTransform* row = rows[i];
    if (row == nullptr) continue;
    if (!row->Object().ActiveSelf()) {
      cut += row->SizeDelta().y + rowGap;
      continue;
    }
    // Counted from the recorded place, not the current one, so repeated calls do not add up and a
    // row that returns pushes the others back down.
    row->SetAnchoredPosition({_rowAt[i].x, _rowAt[i].y + cut});
  }
  if (card == nullptr) return;
  const float height = _cardSize.y - cut;
  // Shrunk from the bottom and moved so that its centre stays where it was.
  card->SetAnchoredPosition({_cardAt.x, _cardAt.y + (0.5f - card->pivot.y) * cut});
  card->SetSizeDelta({_cardSize.x, height});
}

void SettingsPanel::Update() {
  // While open, the platform's answers may change: the storage question answered, an install
  // offered or done.
  if (!_isOpen) return;
  engine::SaveExchange* exchange = GetScene().GetSaveExchange();
  if (exchange == nullptr) return;
  _sinceSafety += GetScene().DeltaTime();
  if (_sinceSafety < 0.5f) return;
  _sinceSafety = 0.0f;
  // Rebuilds the rows only when the answer differs from the one they were built from.
  if (exchange->Safety() != _safety) ShowSaveButtons();
}

void SettingsPanel::OnDestroy() {
  GameContext::Of(GetScene()).bought.Remove(KeepSaveListener(this));
  // The tap switch belongs to the scene's physics world, not to the panel, so a panel destroyed
  // while open must turn it back on or the town would stay deaf to taps.
  if (_isOpen) SetTownTaps(true);
}

void SettingsPanel::SetTownTaps(bool enabled) { engine::PhysicsWorld::Of(GetScene()).SetTapsEnabled(enabled); }

void SettingsPanel::Open() {
  // A second Open while the panel is up does nothing, so the sound and the pop do not repeat.
  if (_isOpen || panel == nullptr) return;
  _isOpen = true;
  PlaySound(GetScene(), sound::kTap);
  KeepSave();
  // The kept saves may have changed since the start: an import whose reload is still to come.
  ShowSaveButtons();
  panel->SetActive(true);
  SetTownTaps(false);
  if (card != nullptr) {
    // Ends a pop still running from an earlier opening, so two tweens do not drive the same scale;
    // OutBack then carries the card slightly past full size before it settles.
    engine::KillTweens(*card);
    card->GetTransform().SetLocalScale(glm::vec3(0.85f, 0.85f, 1.0f));
    engine::DoScale(*card, 1.0f, 0.18f).SetEase(engine::Ease::OutBack);
  }
}

void SettingsPanel::Close() {
  // Without this check, a Close on a panel that is not open would turn on town taps that something
  // else may have switched off.
  if (!_isOpen) return;
  _isOpen = false;
  PlaySound(GetScene(), sound::kTap);
  if (card != nullptr) {
    engine::KillTweens(*card);
    // The pop may have been cut short just above, so full scale is set by hand.
    card->GetTransform().SetLocalScale(glm::vec3(1.0f));
  }
  if (panel != nullptr) panel->SetActive(false);
  SetTownTaps(true);
}

void SettingsPanel::OnSwitchChanged() {
  // Any flip reads all the switches again; a preference whose switch is missing keeps its loaded
  // value.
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

// The qualifier is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
void SettingsPanel::UndoImport() { game::UndoImport(GetScene()); }

// The flag picks the route for the same file: false here to export it, true in ShareFile for the
// share sheet.
void SettingsPanel::ExportFile() { ExportSaveFile(GetScene(), false); }

void SettingsPanel::ShareFile() { ExportSaveFile(GetScene(), true); }

void SettingsPanel::ImportFile() { ImportSaveFile(GetScene()); }

void SettingsPanel::Install() {
  // The outcome is not awaited here; Update's polling notices a changed answer and refreshes the
  // rows.
  if (engine::SaveExchange* exchange = GetScene().GetSaveExchange()) exchange->Install();
}

void SettingsPanel::KeepSave() {
  if (engine::SaveExchange* exchange = GetScene().GetSaveExchange()) exchange->KeepSave();
}

void SettingsPanel::KeepSaveAfterPurchase() { KeepSave(); }

}  // namespace game
