#include "game/camera/Cloud.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/camera/Camera.h"

namespace game {

void Cloud::Start() {
  _transform = &GetTransform();
  if (engine::Camera* main = engine::Camera::Main(GetScene())) _camera = &main->GetTransform();
}

void Cloud::Update() {
  if (_camera == nullptr) return;
  const glm::vec3 away = _transform->Position() - _camera->Position();
  const float length = glm::length(away);
  // Straight above or below the camera, or at it, no rotation has world up as up.
  if (length < 1e-6f || std::fabs(away.y) > length * (1.0f - 1e-6f)) return;
  _transform->LookAt(_transform->Position() + away);
}

}  // namespace game
