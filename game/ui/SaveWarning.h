#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Button;
class RectTransform;
}  // namespace engine

namespace game {

class SettingsPanel;

/// Tells a player once, gently, that the browser may clear a town worth keeping: a small card
/// under the HUD, never over play. It shows when the platform knows the save is not protected
/// (`SaveSafety`: known, not safe) and the town has real progress, `lotsBuilt` lots built (the
/// moment lot upgrades open; 8 to 20 minutes into a game of the shipped balance). A tap on the
/// card opens the settings panel, where the remedies are; its close button just dismisses it.
/// Either way it is gone, and the store's "SaveSafetyTold" record, written when it shows, keeps
/// it from coming back after a reload. Where the platform has no `SaveExchange` nothing shows.
class SaveWarning : public engine::Component {
 public:
  /// The card; inactive until it shows.
  engine::RectTransform* card = nullptr;
  /// Opens the settings panel (the card's body).
  engine::Button* openButton = nullptr;
  engine::Button* closeButton = nullptr;
  SettingsPanel* settings = nullptr;
  std::int32_t lotsBuilt = 8;

  static constexpr const char* kToldKey = "SaveSafetyTold";

  static void Describe(engine::FieldTable<SaveWarning>& t);

  bool IsShown() const { return _shown; }

 protected:
  void Start() override;
  void Update() override;

 private:
  /// Whether the card should show now (looked at about once a second).
  bool Due();
  void Show();
  void Dismiss();
  void OpenSettings();

  bool _done = false;
  bool _shown = false;
  float _sinceLook = 0.0f;
};

}  // namespace game
