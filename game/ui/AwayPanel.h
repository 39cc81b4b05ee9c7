#pragma once

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Button;
class Label;
class RectTransform;
class WorldObject;
}  // namespace engine

namespace game {

class SettingsPanel;

/// The "While you were away" panel: open while the town's `AwayController` holds money from
/// time away, showing the time ("2 h 15 min"), the money in the game's money text and the stars
/// (when there are any), with a
/// "Collect" button that pays it. Like the settings panel it covers the whole canvas with a
/// shade, so the town below sees no pointer, and switches the town's taps off while open; the
/// shade does not close it, only "Collect" does. Opening closes the settings panel if it is open.
class AwayPanel : public engine::Component {
 public:
  /// The panel's root: inactive while closed.
  engine::WorldObject* panel = nullptr;
  /// The card inside the shade, popped in on opening. Optional.
  engine::RectTransform* card = nullptr;
  engine::Label* timeText = nullptr;
  engine::Label* moneyText = nullptr;
  /// "+ 12 stars", shown only when stars wait too. Optional.
  engine::Label* starsText = nullptr;
  engine::Button* collectButton = nullptr;
  /// The settings panel, closed when this one opens. Optional.
  SettingsPanel* settings = nullptr;

  static void Describe(engine::FieldTable<AwayPanel>& t);

  bool IsOpen() const { return _isOpen; }
  /// Opens, fills in or closes the panel as the controller's owed money stands (the
  /// controller's `OnOwedChanged` calls it).
  void Refresh();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void Collect();
  void SetTownTaps(bool enabled);

  bool _isOpen = false;
  bool _listening = false;
};

}  // namespace game
