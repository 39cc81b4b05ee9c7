#pragma once

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/platform/SaveExchange.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Preferences.h"

namespace engine {
class Button;
class Label;
class RectTransform;
class WorldObject;
}  // namespace engine

namespace game {

class ToggleSwitch;

/// The settings panel: the gear button on the HUD opens it over the town; it holds the Sound,
/// Music, Haptics and Battery saver switches, and, where the platform can hand a save over (a
/// `SaveExchange`), the save's rows: where it lives and how safe it is there ("protected", or
/// "kept by this browser: may be cleared"), the remedies the platform offers (install the game,
/// or the steps to, export to a file or the share sheet, import from a file), the save as a code
/// ("Import code", "Export code") and "Undo import" while the store keeps a save from before an
/// import.
///
/// The card's `rows` are stacked from its top as the designer placed them; a row hidden (the
/// Haptics switch where the device cannot vibrate, a remedy that does not apply) gives its room
/// to those under it, and the card shrinks by as much, keeping its centre.
///
/// Opening the panel and every purchase ask the platform to keep the save (`KeepSave`): a tap of
/// the player's has just happened, which a browser needs before it asks.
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
  /// The card's rows, top to bottom; a hidden one gives its height and `rowGap` to those below.
  std::vector<engine::RectTransform*> rows;
  float rowGap = 0.0f;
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
  /// Where the save lives, and how safe it is there (coloured `safeColor` or `atRiskColor`).
  engine::Label* saveWhere = nullptr;
  engine::Label* saveSafety = nullptr;
  glm::vec4 safeColor{0.2f, 0.55f, 0.25f, 1.0f};
  glm::vec4 atRiskColor{0.7f, 0.15f, 0.12f, 1.0f};
  engine::Button* installButton = nullptr;
  /// The steps to install through the browser's own menu.
  engine::Label* installSteps = nullptr;
  engine::Button* exportFileButton = nullptr;
  engine::Button* shareFileButton = nullptr;
  engine::Button* importFileButton = nullptr;

  /// The safety line's texts.
  static constexpr const char* kSafeText = "protected";
  static constexpr const char* kAtRiskText = "kept by this browser: may be cleared";

  static void Describe(engine::FieldTable<SettingsPanel>& t);

  bool IsOpen() const { return _isOpen; }
  void Open();
  void Close();
  const Preferences& GetPreferences() const { return _preferences; }
  /// After a purchase (the game's `bought`): asks the platform to keep the save.
  void KeepSaveAfterPurchase();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnSwitchChanged();
  void Export();
  void Import();
  void UndoImport();
  void ExportFile();
  void ShareFile();
  void ImportFile();
  void Install();
  void KeepSave();
  /// Shows the save's rows and buttons the platform and the store allow, and fits the card.
  void ShowSaveButtons();
  /// Stacks the shown rows from the card's top and fits the card to them.
  void Restack();
  void SetTownTaps(bool enabled);

  Preferences _preferences;
  bool _isOpen = false;
  /// The card's size and place as the designer laid it out, with every button.
  glm::vec2 _cardSize{0.0f};
  glm::vec2 _cardAt{0.0f};
  /// Each row's place as the designer laid it out.
  std::vector<glm::vec2> _rowAt;
  /// What the platform said of the save when the rows were last shown, and the time since.
  engine::SaveSafety _safety;
  float _sinceSafety = 0.0f;
};

}  // namespace game
