#pragma once

#include <vector>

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

/// Fits the sun's shadow map to what the camera sees of the scene.
///
/// Across the light it covers the part of the casters' bounds (`scene`) in view: between
/// where the view's corner rays enter and leave those bounds, no deeper than 1.6 times the
/// depth at which the centre of the view first meets a caster's box (`boxes`: the ground or
/// unit the camera looks at), so a huge backdrop does not spread the texels over the sky.
/// When the centre or a corner misses, the camera's frustum cut to the depths the scene spans.
/// Along the light it covers every caster, so casters out of view still cast into it; beyond
/// the map nothing is shadowed. Extents are snapped to whole texels so that a still camera
/// gives a still map. `toSun` points from the scene towards the sun (unit length).
/// `headroom` adds that much depth on the sun's side, for casters that move above `scene`.
SunShadow FitSunShadow(const glm::vec3& toSun, const FrameView& view, const Bounds& scene,
                       const std::vector<Bounds>& boxes, int resolution, float headroom = 0.0f);

/// Whether every corner of `box` lies within the depth range of `sun`'s map.
bool WithinDepth(const SunShadow& sun, const Bounds& box);

}  // namespace platform::gles3
