/*
 * Moves and turns its transform in small steps from wherever it stands, so it keeps no rest
 * height.
 */
#include "game/stars/StarAnimation.h"

#include <cmath>

#include "engine/core/Scene.h"

namespace game {

namespace {
constexpr float kSpinDegreesPerSecond = 50.0f;
}

void StarAnimation::Start() {
  _transform = &GetTransform();
  _time = static_cast<float>(GetScene().GetRandom().Range(1, 1000));
}

void StarAnimation::Update() {
  const float dt = DeltaTime();
  _time += _sinMoveSpeed * dt;
  glm::vec3 p = _transform->Position();
  p.y += std::sin(_time) * _sinMovePower;
  _transform->SetPosition(p);
  // Multiplying on the right turns it about its own z axis, not the world's.
  _transform->SetLocalRotation(_transform->LocalRotation() *
                               engine::EulerToQuat({0.0f, 0.0f, kSpinDegreesPerSecond * dt}));
}

}  // namespace game
