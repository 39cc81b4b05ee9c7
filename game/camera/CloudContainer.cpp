/*
 * Turns the object about its local y axis by `speed` times the frame time, multiplying the step
 * onto the current rotation.
 */
#include "game/camera/CloudContainer.h"

namespace game {

void CloudContainer::Describe(engine::FieldTable<CloudContainer>& t) { t.Field("speed", &CloudContainer::speed); }

void CloudContainer::Start() { _transform = &GetTransform(); }

void CloudContainer::Update() {
  _transform->SetLocalRotation(_transform->LocalRotation() * engine::EulerToQuat({0.0f, speed * DeltaTime(), 0.0f}));
}

}  // namespace game
