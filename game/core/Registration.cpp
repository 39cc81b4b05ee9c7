/*
 * Fills the engine's global component registry, pairing each component type with the name scene
 * data uses for it. The engine's types go in first, some through the engine's group functions and
 * some one by one, and the game's types follow, again partly through group functions of their own
 * area. RegisterComponents is the entry point and lets the whole list run a single time per
 * process.
 */
#include "game/core/Registration.h"

#include <mutex>

#include "engine/camera/Camera.h"
#include "engine/anim/Animator.h"
#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Audio.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SafeArea.h"
#include "engine/scene/ComponentRegistry.h"
#include "game/camera/AmbientRegistration.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/core/SaveManager.h"
#include "game/core/UIManager.h"
#include "game/monument/CentralObject.h"
#include "game/monument/MPSController.h"
#include "game/monument/MonumentRegistration.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/NeighbourhoodRegistration.h"
#include "game/stars/StarsRegistration.h"
#include "game/ui/SaveNotice.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/TipsRegistration.h"
#include "game/ui/ToggleSwitch.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"
#include "game/units/UnitController.h"
#include "game/units/UnitRegistration.h"

namespace game {

namespace {

// The string, not the C++ class name, is what ties a type to scene data. A class can be renamed
// freely as long as its string stays; changing a string means changing the scenes that use it.
void RegisterOnce() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  engine::RegisterCameraComponents();
  engine::RegisterPhysicsComponents();
  engine::RegisterPathComponents();
  engine::RegisterAnimationComponents();
  engine::RegisterRenderComponents();
  r.Register<engine::ParticleEffect>("ParticleEffect");
  r.Register<engine::AudioSource>("AudioSource");
  r.Register<engine::RectTransform>("RectTransform");
  r.Register<engine::Canvas>("Canvas");
  r.Register<engine::Image>("Image");
  r.Register<engine::Label>("Label");
  r.Register<engine::Button>("Button");
  r.Register<engine::HorizontalLayoutGroup>("HorizontalLayoutGroup");
  r.Register<engine::SafeArea>("SafeArea");
  r.Register<GameManager>("GameManager");
  r.Register<SaveManager>("SaveManager");
  r.Register<UIManager>("UIManager");
  r.Register<SaveNotice>("SaveNotice");
  r.Register<MapController>("MapController");
  r.Register<UnitController>("UnitController");
  r.Register<CentralObject>("CentralObject");
  r.Register<MPSController>("MPSController");
  r.Register<CameraController>("CameraController");
  r.Register<SettingsPanel>("SettingsPanel");
  r.Register<ToggleSwitch>("ToggleSwitch");
  RegisterNeighbourhoodComponents();
  RegisterStarsComponents();
  RegisterTipsComponents();
  RegisterAmbientComponents();
  RegisterMonumentComponents();
  RegisterUnitComponents();
  r.Register<UpgradeButton>("UpgradeButton");
  r.Register<VanButton>("VanButton");
}

}  // namespace

void RegisterComponents() {
  // Once per process: towns loading on several threads all call it.
  static std::once_flag once;
  // A second thread arriving during the first call waits here until the whole list is done, so a
  // caller that returns finds the registry filled. Should RegisterOnce throw, the flag stays unset
  // and the next call runs the list again from its start.
  std::call_once(once, RegisterOnce);
}

}  // namespace game
