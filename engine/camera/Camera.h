#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/math/Ray.h"
#include "engine/scene/FieldTable.h"

namespace engine {

class Scene;

/// Registers the camera components ("Camera", "VirtualCamera") with the global component
/// registry. The game's registration calls it once at start-up.
void RegisterCameraComponents();

/// A view into the world from its object's pose: it looks along the transform's forward axis
/// (+z) with the transform's +y up and +x to the right of the screen. Only world position and
/// rotation count; the transform's scale is ignored.
///
/// Screen points are pixels of the scene's screen, origin at the bottom-left corner, with a
/// third coordinate for depth: the distance in world units along the camera's forward axis from
/// the camera's position, negative behind the camera.
///
/// The projection is OpenGL's, for a left-handed view space: clip-space z runs from -1 at the
/// near plane to +1 at the far plane (the default depth range of ES 3 and WebGL2), and in
/// perspective clip-space w is the depth.
///
/// Only the geometry lives here; drawing belongs to the renderer.
class Camera : public Component {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  /// Vertical field of view in degrees (perspective); clamped to [0.01, 179] when used.
  float fieldOfView = 60.0f;
  bool orthographic = false;
  /// Half the height of the view in world units (orthographic).
  float orthographicSize = 5.0f;
  /// Distances from the camera along its forward axis, world units.
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  /// Marks the scene's main camera; a camera on an object tagged "MainCamera" is one too.
  bool isMain = false;

  static void Describe(FieldTable<Camera>& t);

  /// The scene's main camera: of the live cameras marked main, the one created first; null if
  /// there is none. A camera is found from its enable hook on; during the creation hooks of a
  /// scene load some may not be known yet, so look the main camera up in `Start` or later.
  static Camera* Main(Scene& scene);

  bool IsMain() const;

  /// Width over height: the override if one is set, otherwise the scene's screen.
  float Aspect() const;
  /// Fixes the aspect regardless of the screen; the screen's pixel size still maps the view.
  void SetAspectOverride(float aspect) { _aspectOverride = aspect; }
  void ClearAspectOverride() { _aspectOverride.reset(); }
  bool HasAspectOverride() const { return _aspectOverride.has_value(); }
  /// The scene's screen in pixels, at least one pixel each way.
  glm::vec2 ScreenSize() const;

  /// World to camera space (x right, y up, z forward, world units).
  glm::mat4 ViewMatrix() const;
  /// Camera space to clip space (see the class comment for the depth convention).
  glm::mat4 ProjectionMatrix() const;
  glm::mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

  /// (x, y) in pixels and z the depth. In perspective, x and y of a point behind the camera are
  /// where the line from the point through the eye meets the screen plane, so they are mirrored
  /// through the screen centre: check z > 0 before treating a point as on screen. A point in
  /// the camera's own plane (z near 0) maps very far from the centre. In orthographic, x and y
  /// do not depend on z.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  /// The world point at pixel (x, y) and depth z; the inverse of `WorldToScreenPoint` for any
  /// depth other than 0.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  /// The ray from the near plane through a pixel: in perspective it leaves the near plane away
  /// from the eye, in orthographic it runs along forward. Distances along it start at the near
  /// plane.
  Ray ScreenPointToRay(glm::vec2 screen) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  /// Camera-space direction through a pixel with z = 1 (perspective), or the camera-space
  /// offset of the pixel on the z = 0 plane (orthographic).
  glm::vec2 CameraSpaceAt(glm::vec2 screen) const;

  std::optional<float> _aspectOverride;
};

}  // namespace engine
