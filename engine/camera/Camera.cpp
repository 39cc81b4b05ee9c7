/*
 * Turns a camera's pose and lens fields into view and projection matrices, and maps points between
 * world space and screen pixels with them. Both mapping directions go through ProjectionMatrix and
 * ScreenSize, so a change to either affects drawing and picking alike. No matrix is cached: each
 * call reads the current transform, fields and screen. The enable and disable hooks keep the
 * scene's CameraRig list up to date, and Main searches that list.
 */
#include "engine/camera/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/camera/CameraRig.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Scene.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {

constexpr float kMinFieldOfView = 0.01f;
constexpr float kMaxFieldOfView = 179.0f;
/// Depths nearer the camera's plane than this are treated as this far, keeping results finite.
constexpr float kMinProjectedDepth = 1e-6f;

}  // namespace

void RegisterCameraComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<Camera>("Camera");
  r.Register<VirtualCamera>("VirtualCamera");
}

void Camera::Describe(FieldTable<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("isMain", &Camera::isMain);
}

Camera* Camera::Main(Scene& scene) {
  const CameraRig* rig = scene.FindSystem<CameraRig>();
  if (rig == nullptr) return nullptr;
  Camera* best = nullptr;
  for (Camera* c : rig->LiveCameras()) {
    if (!c->IsLive() || !c->IsMain()) continue;
    // The lowest serial wins, so the answer does not depend on the order in which cameras were
    // enabled.
    if (best == nullptr || c->Object().Serial() < best->Object().Serial()) best = c;
  }
  return best;
}

bool Camera::IsMain() const { return isMain || Object().CompareTag(kMainCameraTag); }

float Camera::Aspect() const { return _aspectOverride ? *_aspectOverride : GetScene().GetScreen().Aspect(); }

glm::vec2 Camera::ScreenSize() const {
  const Screen& s = GetScene().GetScreen();
  return {std::max(s.width, 1.0f), std::max(s.height, 1.0f)};
}

glm::mat4 Camera::ViewMatrix() const {
  const Transform& t = GetTransform();
  // The conjugate equals the inverse only for a unit quaternion, hence the normalize.
  const glm::quat inverse = glm::conjugate(glm::normalize(t.Rotation()));
  return glm::mat4_cast(inverse) * glm::translate(glm::mat4(1.0f), -t.Position());
}

glm::mat4 Camera::ProjectionMatrix() const {
  const float aspect = Aspect();
  if (orthographic) {
    const float h = orthographicSize;
    return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClip, farClip);
  }
  // At 0 or 180 degrees the tangent of the half angle degenerates. Only the local copy is clamped;
  // the field keeps its value.
  const float fov = std::clamp(fieldOfView, kMinFieldOfView, kMaxFieldOfView);
  return glm::perspectiveLH_NO(glm::radians(fov), aspect, nearClip, farClip);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix() * view;
  float w = orthographic ? 1.0f : view.z;
  // Keeping the sign preserves the side of the camera: a depth of -1e-7 becomes -1e-6, not +1e-6.
  if (std::abs(w) < kMinProjectedDepth) w = std::copysign(kMinProjectedDepth, w);
  const glm::vec2 ndc = glm::vec2(clip.x, clip.y) / w;
  const glm::vec2 pixels = (ndc * 0.5f + 0.5f) * ScreenSize();
  return {pixels, view.z};
}

glm::vec2 Camera::CameraSpaceAt(glm::vec2 screen) const {
  const glm::vec2 ndc = screen / ScreenSize() * 2.0f - 1.0f;
  const glm::mat4 p = ProjectionMatrix();
  // Dividing by the diagonal is enough because both projections are symmetric about the forward
  // axis. With a 90 degree field of view and aspect 2, p[0][0] is 0.5, so the right edge (ndc.x 1)
  // gives 2.
  return {ndc.x / p[0][0], ndc.y / p[1][1]};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  const glm::vec2 at = CameraSpaceAt(glm::vec2(screen));
  const float depth = screen.z;
  // Perspective offsets grow with depth, so at depth 0 every pixel collapses onto the camera's
  // position.
  const glm::vec3 local = orthographic ? glm::vec3(at, depth) : glm::vec3(at * depth, depth);
  const Transform& t = GetTransform();
  return t.Position() + t.Rotation() * local;
}

Ray Camera::ScreenPointToRay(glm::vec2 screen) const {
  const glm::vec2 at = CameraSpaceAt(screen);
  const Transform& t = GetTransform();
  const glm::quat rotation = t.Rotation();
  Ray ray;
  if (orthographic) {
    ray.origin = t.Position() + rotation * glm::vec3(at, nearClip);
    ray.direction = glm::normalize(rotation * glm::vec3(0.0f, 0.0f, 1.0f));
  } else {
    const glm::vec3 through(at, 1.0f);
    // The z of through is 1, so scaling by nearClip lands exactly on the near plane.
    ray.origin = t.Position() + rotation * (through * nearClip);
    ray.direction = glm::normalize(rotation * through);
  }
  return ray;
}

void Camera::OnEnable() { GetScene().System<CameraRig>().AddCamera(*this); }

void Camera::OnDisable() {
  if (CameraRig* rig = GetScene().FindSystem<CameraRig>()) rig->RemoveCamera(*this);
}

}  // namespace engine
