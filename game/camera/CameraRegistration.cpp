/*
 * Enters the five components of the camera folder in the global registry, each type paired with
 * its scene name, so a name changed here must change in the scene data too.
 */
#include "game/camera/CameraRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/camera/CameraController.h"
#include "game/camera/Cloud.h"
#include "game/camera/CloudContainer.h"
#include "game/camera/CreativeCamera.h"
#include "game/camera/Rotator.h"

namespace game {

void RegisterCameraComponents() {
  engine::ComponentRegistry& r = engine::ComponentRegistry::Global();
  r.Register<CameraController>("CameraController");
  r.Register<Cloud>("Cloud");
  r.Register<CloudContainer>("CloudContainer");
  r.Register<Rotator>("Rotator");
  r.Register<CreativeCamera>("CreativeCamera");
}

}  // namespace game
