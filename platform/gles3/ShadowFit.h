#pragma once

#include <glm/glm.hpp>

#include "platform/gles3/DrawList.h"
#include "platform/gles3/Geometry.h"

namespace platform::gles3 {

/// The sun's orthographic view for one shadow map.
struct SunShadow {
  bool valid = false;
  /// World to the shadow map's clip space.
  glm::mat4 viewProjection{1.0f};
  /// World size of one shadow-map texel (the larger side), for biasing.
  float texelWorld = 0.0f;
};

/// Fits the sun's shadow map to what the camera sees of the scene: across the light, the
/// overlap of the camera's frustum (cut to the depths the scene spans) with the scene's bounds;
/// along the light, the whole scene, so casters out of view still cast into it. Extents are
/// snapped to whole texels so that a still camera gives a still map. `toSun` points from the
/// scene towards the sun (unit length).
SunShadow FitSunShadow(const glm::vec3& toSun, const FrameView& view, const Bounds& scene, int resolution);

}  // namespace platform::gles3
