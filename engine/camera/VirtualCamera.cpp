#include "engine/camera/VirtualCamera.h"

#include <glm/geometric.hpp>

#include "engine/camera/CameraRig.h"
#include "engine/core/Scene.h"

namespace engine {

void VirtualCamera::Describe(FieldTable<VirtualCamera>& t) {
  t.Field("priority", &VirtualCamera::priority)
      .Field("fieldOfView", &VirtualCamera::fieldOfView)
      .Field("follow", &VirtualCamera::follow)
      .Optional()
      .Field("lookAt", &VirtualCamera::lookAt)
      .Optional()
      .Field("followOffset", &VirtualCamera::followOffset);
}

void VirtualCamera::UpdatePose() {
  Transform& t = GetTransform();
  if (follow != nullptr) t.SetPosition(follow->Position() + followOffset);
  if (lookAt == nullptr) return;
  const glm::vec3 direction = lookAt->Position() - t.Position();
  if (glm::dot(direction, direction) < 1e-12f) return;
  // Looking straight up or down leaves world up no use as a reference. The pose's own forward
  // then keeps its heading (the way it faced becomes screen up), or, if it already looked that
  // way, its own up; the two are perpendicular, so one of them always serves.
  const glm::vec3 forward = glm::normalize(direction);
  auto usable = [&](const glm::vec3& up) {
    const glm::vec3 c = glm::cross(forward, up);
    return glm::dot(c, c) > 1e-8f;
  };
  glm::vec3 up(0.0f, 1.0f, 0.0f);
  if (!usable(up)) up = t.Forward();
  if (!usable(up)) up = t.Up();
  t.LookAt(lookAt->Position(), up);
}

void VirtualCamera::Awake() { GetScene().System<CameraRig>().Track(*this); }

void VirtualCamera::OnEnable() { GetScene().System<CameraRig>().SetLive(*this, true); }

void VirtualCamera::OnDisable() {
  if (CameraRig* rig = GetScene().FindSystem<CameraRig>()) rig->SetLive(*this, false);
}

void VirtualCamera::OnDestroy() {
  if (CameraRig* rig = GetScene().FindSystem<CameraRig>()) rig->Untrack(*this);
}

}  // namespace engine
