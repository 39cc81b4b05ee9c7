#include "game/core/Registration.h"

#include "engine/render/ParticleEffect.h"
#include "engine/scene/ComponentRegistry.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/core/SaveManager.h"
#include "game/core/UIManager.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/UnitController.h"

namespace game {

void RegisterComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<engine::ParticleEffect>("ParticleEffect");
  r.Register<GameManager>("GameManager");
  r.Register<SaveManager>("SaveManager");
  r.Register<UIManager>("UIManager");
  r.Register<MapController>("MapController");
  r.Register<UnitController>("UnitController");
  r.Register<CentralObject>("CentralObject");
  r.Register<CameraController>("CameraController");
}

}  // namespace game
