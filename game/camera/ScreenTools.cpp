/*
 * Converts points between the world, the screen and a canvas. The way to the canvas goes through
 * `CalculateWorldPosition`, which measures how far the point lies along the camera's forward axis,
 * and `ProjectInFront`, which moves a point behind the camera before projecting it. The way back
 * scales canvas units to pixels and unprojects at a given distance.
 */
#include "game/camera/ScreenTools.h"

#include <glm/geometric.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectUtility.h"

namespace game {

namespace {

/// Unit length, or the zero vector for a vector too short to have a direction.
glm::vec3 Normalized(const glm::vec3& v) {
  const float length = glm::length(v);
  return length > 1e-5f ? v / length : glm::vec3(0.0f);
}

}  // namespace

glm::vec2 ScreenTools::ProjectInFront(const glm::vec3& position, const engine::Camera& camera, float facing,
                                      float depth) {
  const glm::vec3 f = camera.GetTransform().Forward();
  const glm::vec3 c = camera.GetTransform().Position();
  glm::vec3 p = position;
  if (facing <= 0.0f) {
    // Onto the camera's plane, then forward by 1% of the depth behind it.
    const glm::vec3 v = position - c;
    // With the camera at the origin looking along +z, (1, 0, -10) has depth -10 and becomes (1, 0,
    // 0.1): sideways offset kept, now just in front.
    p = c + (v - f * depth * 1.01f);
  }
  return glm::vec2(camera.WorldToScreenPoint(p));
}

glm::vec2 ScreenTools::CalculateWorldPosition(const glm::vec3& position, const engine::Camera& camera) {
  const glm::vec3 f = camera.GetTransform().Forward();
  const glm::vec3 v = position - camera.GetTransform().Position();
  // A point almost at the camera normalises to zero, so its facing is 0 and it takes the same
  // branch as points behind.
  return ProjectInFront(position, camera, glm::dot(f, Normalized(v)), glm::dot(f, v));
}

glm::vec2 ScreenTools::WorldToScreenPointProjected(const engine::Camera& camera, const glm::vec3& worldPos) {
  const glm::vec3 f = camera.GetTransform().Forward();
  const float d = glm::dot(f, worldPos - camera.GetTransform().Position());
  return ProjectInFront(worldPos, camera, d, d);
}

glm::vec2 ScreenTools::WorldToCanvasPosition(const engine::Camera& cam, const glm::vec3& worldPos,
                                             const engine::RectTransform& canvas, bool isCanvasOverlay) {
  const glm::vec2 screen = CalculateWorldPosition(worldPos, cam);
  glm::vec2 local(0.0f);
  engine::ScreenPointToLocalPointInRectangle(canvas, screen, isCanvasOverlay ? nullptr : &cam, local);
  return local;
}

glm::vec3 ScreenTools::CanvasToWorldPosition(const engine::Camera& cam, glm::vec2 canvasPosition,
                                             const engine::RectTransform& canvas, float distanceFromCamera) {
  const glm::vec2 size = canvas.sizeDelta;
  const glm::vec2 screenSize = cam.ScreenSize();
  // On a canvas 800 wide, x = 200 is (200 + 400) / 800 = 0.75 of the width, or pixel 1200 of 1600.
  // `sizeDelta` must be the canvas's full, non-zero size.
  const glm::vec3 screen((canvasPosition.x + size.x * 0.5f) / size.x * screenSize.x,
                         (canvasPosition.y + size.y * 0.5f) / size.y * screenSize.y, distanceFromCamera);
  return cam.ScreenToWorldPoint(screen);
}

glm::vec2 ScreenTools::AdaptedScreenSize(const engine::Screen& screen, glm::vec2 designedSize) {
  // A designed width of 1080 on a 1440 by 2880 screen gives 1080 by 2160; `designedSize.y` plays
  // no part.
  return {designedSize.x, designedSize.x / screen.width * screen.height};
}

}  // namespace game
