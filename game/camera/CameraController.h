#pragma once

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Camera;
class VirtualCamera;
}  // namespace engine

namespace game {

/// Fits the view of the town to the screen's shape and plays the boost zoom.
///
/// The horizontal field of view is fixed (between a value for long screens and one for wide
/// screens, by the screen-shape factor) and turned into the vertical angle the camera uses; one
/// of two designed poses is taken. While the boost holds, the view narrows by 2 degrees at 5
/// degrees a second and widens back on release.
class CameraController : public engine::Component {
 public:
  engine::Camera* cam = nullptr;
  float horizontalFovLongScreen = 24.0f;
  float horizontalFovWideScreen = 35.0f;
  engine::VirtualCamera* virtualCamera = nullptr;
  engine::WorldObject* backPlane = nullptr;
  /// Design-time trigger for a recomputation, cleared when used.
  bool updateFov = false;
  glm::vec3 widePosition{0.0f};
  glm::vec3 wideRotation{0.0f};
  glm::vec3 narrowPosition{0.0f};
  glm::vec3 narrowRotation{0.0f};
  /// The base vertical field of view, computed at start.
  float fov = 0.0f;

  static void Describe(engine::FieldTable<CameraController>& t);

  engine::VirtualCamera* Camera() const { return virtualCamera; }
  /// Starts (true) or ends (false) the boost zoom.
  void ForceFOV(bool zoom);
  bool IsZoomed() const { return _isZoomed; }
  /// What the scene editor runs when a designer changes a value: with `updateFov` set, the
  /// view and pose are computed again and the back plane rescaled.
  void OnDesignChange();

 protected:
  /// Follows the game's boost: its effects zoom the camera in while they last.
  void Start() override;
  void OnDestroy() override;

 private:
  float CalcVerticalFov(float aspectRatio);
  void ScaleBackPlane();
  engine::Routine FOVROutine(bool zoom);

  float _screenWidth = 0.0f;
  float _screenHeight = 0.0f;
  bool _isZoomed = false;
};

}  // namespace game
