#pragma once

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Preferences.h"

namespace engine {
class Button;
class RectTransform;
class WorldObject;
}  // namespace engine

namespace game {

class ToggleSwitch;

/// The settings panel: the gear button on the HUD opens it over the town; it holds the Sound,
/// Music, Haptics and Battery saver switches, and "Export save" / "Import save" where the platform can hand
/// a save code over (the buttons are hidden where it cannot), with "Undo import" under them
/// while the store keeps a save from before an import.
///
/// The switches are the stored `Preferences`: read and applied in the creation hook (before
/// the game loads), applied again in the start hook (for sound that joined the scene after the
/// creation hooks), applied and saved at every flip. While the panel is open a shade covers the whole canvas, so neither
/// the boost nor the buttons below see the pointer, and taps on the town's colliders are
/// switched off; the close button or a tap on the shade closes it.
class SettingsPanel : public engine::Component {
 public:
  engine::Button* gearButton = nullptr;
  /// The panel's root: inactive while closed.
  engine::WorldObject* panel = nullptr;
  /// The card inside the shade, popped in on opening.
  engine::RectTransform* card = nullptr;
  /// The card's height without the export, import and undo buttons, which sit at its bottom; 0
  /// keeps its height. The card shrinks to it, staying centred, where they are hidden.
  float compactHeight = 0.0f;
  /// The card's height with the export and import buttons but not the undo one under them; 0
  /// keeps its height. The card shrinks to it, staying centred, while there is nothing to undo.
  float withoutUndoHeight = 0.0f;
  /// The shade over the town; a click on it closes the panel. Optional.
  engine::Button* shade = nullptr;
  engine::Button* closeButton = nullptr;
  ToggleSwitch* soundSwitch = nullptr;
  ToggleSwitch* musicSwitch = nullptr;
  ToggleSwitch* hapticsSwitch = nullptr;
  ToggleSwitch* batterySaverSwitch = nullptr;
  engine::Button* exportButton = nullptr;
  engine::Button* importButton = nullptr;
  engine::Button* undoButton = nullptr;

  static void Describe(engine::FieldTable<SettingsPanel>& t);

  bool IsOpen() const { return _isOpen; }
  void Open();
  void Close();
  const Preferences& GetPreferences() const { return _preferences; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OnSwitchChanged();
  void Export();
  void Import();
  void UndoImport();
  /// Shows the save buttons the platform and the store allow, and fits the card to them.
  void ShowSaveButtons();
  void SetTownTaps(bool enabled);

  Preferences _preferences;
  bool _isOpen = false;
  /// The card's size and place as the designer laid it out, with every button.
  glm::vec2 _cardSize{0.0f};
  glm::vec2 _cardAt{0.0f};
};

}  // namespace game
