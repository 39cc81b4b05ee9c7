#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {
class Camera;
class RectTransform;
struct Screen;
}  // namespace engine

namespace game {

/// Conversions between world positions, screen points (pixels, origin bottom-left) and canvas
/// positions (points in the local space of the canvas's root rectangle).
class ScreenTools {
 public:
  ScreenTools() = delete;

  /// The canvas position over a world point, for the anchored position of an element that must
  /// stand over a thing in the town. Points behind the camera stay on their side of the screen
  /// instead of mirroring; a failed conversion gives (0, 0).
  static glm::vec2 WorldToCanvasPosition(const engine::Camera& cam, const glm::vec3& worldPos,
                                         const engine::RectTransform& canvas, bool isCanvasOverlay);
  /// The world point under a canvas position (canvas origin at its centre), `distanceFromCamera`
  /// in front of the camera.
  static glm::vec3 CanvasToWorldPosition(const engine::Camera& cam, glm::vec2 canvasPosition,
                                         const engine::RectTransform& canvas, float distanceFromCamera);
  /// The designed width kept, the height following the screen's aspect.
  static glm::vec2 AdaptedScreenSize(const engine::Screen& screen, glm::vec2 designedSize);

 private:
  /// The screen point of `position`, moved in front of the camera first when it lies on or
  /// behind the camera's plane (facing test on the normalised offset).
  static glm::vec2 CalculateWorldPosition(const glm::vec3& position, const engine::Camera& camera);
  /// The same projection with the facing test on the raw offset.
  static glm::vec2 WorldToScreenPointProjected(const engine::Camera& camera, const glm::vec3& worldPos);
  static glm::vec2 ProjectInFront(const glm::vec3& position, const engine::Camera& camera, float facing, float depth);
};

}  // namespace game
