/*
 * Shifts `cam` each frame by `speed` turned into the camera's axes; without a `cam` it does
 * nothing.
 */
#include "game/camera/CreativeCamera.h"

namespace game {

void CreativeCamera::Describe(engine::FieldTable<CreativeCamera>& t) {
  t.Field("speed", &CreativeCamera::speed).Field("cam", &CreativeCamera::cam);
}

void CreativeCamera::Update() {
  if (cam == nullptr) return;
  cam->SetPosition(cam->Position() + cam->Rotation() * (speed * DeltaTime()));
}

}  // namespace game
