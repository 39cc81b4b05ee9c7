/*
 * Enters the listed interface components in the engine's global registry, each type under a string
 * name.
 */
#include "game/ui/UiRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/ui/GamePlayHand.h"
#include "game/ui/LotButtonLayout.h"
#include "game/ui/NextTownOffer.h"
#include "game/ui/SaveNotice.h"
#include "game/ui/AwayPanel.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/ToggleSwitch.h"
#include "game/ui/UnitPanel.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"

namespace game {

void RegisterUiComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  // The string, not the C++ type, is the name scenes use: a class can be renamed freely, but
  // changing a string here means changing the scenes that mention it.
  r.Register<GamePlayHand>("GamePlayHand");
  r.Register<LotButtonLayout>("LotButtonLayout");
  r.Register<NextTownOffer>("NextTownOffer");
  r.Register<SaveNotice>("SaveNotice");
  r.Register<SettingsPanel>("SettingsPanel");
  r.Register<AwayPanel>("AwayPanel");
  r.Register<ToggleSwitch>("ToggleSwitch");
  r.Register<UnitPanel>("UnitPanel");
  r.Register<UpgradeButton>("UpgradeButton");
  r.Register<VanButton>("VanButton");
}

}  // namespace game
