#include "game/town/Registration.h"

#include <mutex>

#include "engine/scene/EngineComponents.h"
#include "game/camera/CameraRegistration.h"
#include "game/core/CoreRegistration.h"
#include "game/monument/MonumentRegistration.h"
#include "game/neighbourhood/NeighbourhoodRegistration.h"
#include "game/progress/ProgressRegistration.h"
#include "game/stars/StarsRegistration.h"
#include "game/tips/TipsRegistration.h"
#include "game/town/TownSave.h"
#include "game/ui/UiRegistration.h"
#include "game/units/UnitRegistration.h"

namespace game {

namespace {

void RegisterOnce() {
  engine::RegisterEngineComponents();
  // Floor by floor, as the folders stand.
  RegisterCoreComponents();
  RegisterCameraComponents();
  RegisterTipsComponents();
  RegisterStarsComponents();
  RegisterNeighbourhoodComponents();
  RegisterUnitComponents();
  RegisterMonumentComponents();
  RegisterProgressComponents();
  RegisterUiComponents();
  UseTownSaveOrder();
}

}  // namespace

void RegisterComponents() {
  // Once per process: towns loading on several threads all call it.
  static std::once_flag once;
  std::call_once(once, RegisterOnce);
}

}  // namespace game
