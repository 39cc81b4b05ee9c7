/*
 * Converts a screen point to a rectangle's local space, through the rectangle's transform alone
 * or, given a camera, by meeting its ray with the rectangle's plane.
 */
#include "engine/ui/RectUtility.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/camera/Camera.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint, const Camera* camera,
                                        glm::vec2& local) {
  if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return false;
  if (camera == nullptr) {
    glm::vec2 p;
    if (!rect.ScreenToLocal(screenPoint, p)) return false;
    local = p;
    return true;
  }
  const Ray ray = camera->ScreenPointToRay(screenPoint);
  const Transform& t = rect.GetTransform();
  const glm::vec3 normal = t.Forward();
  const float facing = glm::dot(normal, ray.direction);
  // A ray almost parallel to the plane has no usable meeting point, and the division below would
  // blow up.
  if (std::fabs(facing) < 1e-6f) return false;
  const float distance = glm::dot(t.Position() - ray.origin, normal) / facing;
  // A negative distance means the plane is met behind the ray's origin.
  if (distance < 0.0f) return false;
  const glm::vec3 hit = ray.origin + ray.direction * distance;
  local = glm::vec2(t.InverseTransformPoint(hit));
  return true;
}

}  // namespace engine
