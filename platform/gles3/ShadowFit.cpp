#include "platform/gles3/ShadowFit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform::gles3 {

namespace {

std::array<glm::vec3, 8> Corners(const Bounds& b) {
  std::array<glm::vec3, 8> c;
  for (int i = 0; i < 8; ++i) {
    c[i] = glm::vec3((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
  }
  return c;
}

}  // namespace

SunShadow FitSunShadow(const glm::vec3& toSun, const FrameView& view, const Bounds& scene, int resolution) {
  SunShadow out;
  if (scene.Empty() || resolution <= 0) return out;
  const glm::vec3 along = -glm::normalize(toSun);
  const glm::vec3 up = std::abs(along.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 lightView = glm::mat4_cast(glm::conjugate(glm::quatLookAtLH(along, up)));

  Bounds sceneLight;
  float nearDepth = 1e30f, farDepth = -1e30f;
  for (const glm::vec3& c : Corners(scene)) {
    sceneLight.Add(glm::vec3(lightView * glm::vec4(c, 1.0f)));
    const float d = glm::dot(c - view.position, view.forward);
    nearDepth = std::min(nearDepth, d);
    farDepth = std::max(farDepth, d);
  }

  glm::vec2 lo(sceneLight.min), hi(sceneLight.max);
  nearDepth = std::max(nearDepth, view.nearClip);
  farDepth = std::min(farDepth, view.farClip);
  if (farDepth > nearDepth) {
    // The camera's frustum between those depths, across the light.
    const bool orthographic = view.projection[3][3] == 1.0f;
    Bounds frustum;
    for (float d : {nearDepth, farDepth}) {
      const float scale = orthographic ? 1.0f : d;
      const float halfW = scale / view.projection[0][0];
      const float halfH = scale / view.projection[1][1];
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          const glm::vec3 w = view.position + view.forward * d + view.right * (sx * halfW) + view.up * (sy * halfH);
          frustum.Add(glm::vec3(lightView * glm::vec4(w, 1.0f)));
        }
      }
    }
    const glm::vec2 flo = glm::max(lo, glm::vec2(frustum.min)), fhi = glm::min(hi, glm::vec2(frustum.max));
    if (flo.x < fhi.x && flo.y < fhi.y) {
      lo = flo;
      hi = fhi;
    }
  }

  // Whole texels, and a little room so that edge casters keep their filter taps.
  const float texel = std::max({hi.x - lo.x, hi.y - lo.y, 1e-3f}) / static_cast<float>(resolution);
  lo = glm::floor(lo / texel - 2.0f) * texel;
  hi = glm::ceil(hi / texel + 2.0f) * texel;
  const float margin = 0.5f + (sceneLight.max.z - sceneLight.min.z) * 0.01f;
  const glm::mat4 projection =
      glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, sceneLight.min.z - margin, sceneLight.max.z + margin);
  out.valid = true;
  out.viewProjection = projection * lightView;
  out.texelWorld = std::max(hi.x - lo.x, hi.y - lo.y) / static_cast<float>(resolution);
  return out;
}

}  // namespace platform::gles3
