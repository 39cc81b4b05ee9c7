/*
 * Adds a turn of `speed` times the frame time about local z to the rotation each frame.
 */
#include "game/camera/Rotator.h"

namespace game {

void Rotator::Describe(engine::FieldTable<Rotator>& t) { t.Field("speed", &Rotator::speed); }

void Rotator::Start() { _t = &GetTransform(); }

void Rotator::Update() {
  _t->SetLocalRotation(_t->LocalRotation() * engine::EulerToQuat({0.0f, 0.0f, speed * DeltaTime()}));
}

}  // namespace game
