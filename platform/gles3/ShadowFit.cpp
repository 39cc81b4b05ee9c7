/*
 * Computes the sun's orthographic matrix so that the map's texels go to what the camera sees. The
 * casters' bounds are turned into light space, then cut sideways to the visible part, found from
 * the view's corner rays or, failing that, from a slice of the camera's frustum. Depth is never
 * cut that way, since an unseen caster can still shadow a visible spot. `WithinDepth` later tests
 * a box against a finished fit; no state is kept between calls.
 */
#include "platform/gles3/ShadowFit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform::gles3 {

namespace {

// Each bit of i picks max over min on one axis: i = 5 (binary 101) is max x, min y, max z.
std::array<glm::vec3, 8> Corners(const Bounds& b) {
  std::array<glm::vec3, 8> c;
  for (int i = 0; i < 8; ++i) {
    c[i] = glm::vec3((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
  }
  return c;
}

/// The stretch [enter, exit] of the ray `from + direction * t`, t in [lo, hi], inside `box`;
/// false when it misses.
bool RaySpan(const glm::vec3& from, const glm::vec3& direction, const Bounds& box, float lo, float hi, float& enter,
             float& exit) {
  enter = lo;
  exit = hi;
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this pair of faces never crosses them, so it misses unless it starts
    // between them; dividing would blow up.
    if (std::abs(direction[a]) < 1e-8f) {
      if (from[a] < box.min[a] || from[a] > box.max[a]) return false;
      continue;
    }
    // From 0 with direction 2, a box from 4 to 10 gives t from 2 to 5. A negative direction meets
    // the far face first, hence the swap.
    float t0 = (box.min[a] - from[a]) / direction[a];
    float t1 = (box.max[a] - from[a]) / direction[a];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    exit = std::min(exit, t1);
  }
  // Strict, so a ray that only grazes an edge counts as a miss.
  return enter < exit;
}

}  // namespace

SunShadow FitSunShadow(const glm::vec3& toSun, const FrameView& view, const Bounds& scene,
                       const std::vector<Bounds>& boxes, int resolution, float headroom) {
  SunShadow out;
  // `valid` stays false, and the texel division below never sees a zero resolution.
  if (scene.Empty() || resolution <= 0) return out;
  const glm::vec3 along = -glm::normalize(toSun);
  // Near a vertical sun the usual up vector is almost parallel to the light and would give no
  // stable sideways axis.
  const glm::vec3 up = std::abs(along.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  // The conjugate inverts the rotation, taking world to light. There is no translation, so the
  // texel grid is anchored to the world origin and not to the camera.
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
  // Element [3][3] is 1 in an orthographic projection and 0 in a perspective one.
  const bool orthographic = view.projection[3][3] == 1.0f;
  // Corner i of the view at depth d (world units along forward).
  auto corner = [&](int i, float d) {
    // With projection[1][1] = 2, a perspective view at depth 10 reaches 5 units up; an
    // orthographic one reaches 0.5 at every depth.
    const float scale = orthographic ? 1.0f : d;
    const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f;
    return view.position + view.forward * d + view.right * (x * scale / view.projection[0][0]) +
           view.up * (y * scale / view.projection[1][1]);
  };
  Bounds seen;
  // The centre of the view's first caster: how deep the shadows worth their texels go. Boxes
  // round the camera (a backdrop's) do not count.
  float focus = -1.0f;
  for (const Bounds& box : boxes) {
    float enter = 0.0f, exit = 0.0f;
    if (RaySpan(view.position, view.forward, box, 0.0f, view.farClip, enter, exit) && enter > view.nearClip &&
        (focus < 0.0f || enter < focus)) {
      focus = enter;
    }
  }
  bool allHit = !orthographic && focus > 0.0f;
  // A first caster at depth 20 limits the fit to depth 32.
  const float reach = focus * 1.6f;
  for (int i = 0; i < 4 && allHit; ++i) {
    // Because this step advances depth by exactly 1, t can be compared with the clip distances and
    // `reach`.
    const glm::vec3 direction = corner(i, 1.0f) - view.position;  // depth 1 along the ray
    float enter = 0.0f, exit = 0.0f;
    if (!RaySpan(view.position, direction, scene, view.nearClip, view.farClip, enter, exit) || enter >= reach) {
      allHit = false;
      break;
    }
    for (float d : {enter, std::min(exit, reach)}) {
      seen.Add(glm::vec3(lightView * glm::vec4(view.position + direction * d, 1.0f)));
    }
  }
  // The scene may extend behind the camera, where depths are negative.
  nearDepth = std::max(nearDepth, view.nearClip);
  farDepth = std::min(farDepth, view.farClip);
  if (!allHit && farDepth > nearDepth) {
    // The camera's frustum between the depths the scene spans.
    seen = Bounds();
    for (float d : {nearDepth, farDepth}) {
      for (int i = 0; i < 4; ++i) seen.Add(glm::vec3(lightView * glm::vec4(corner(i, d), 1.0f)));
    }
  }
  if (!seen.Empty()) {
    const glm::vec2 flo = glm::max(lo, glm::vec2(seen.min)), fhi = glm::min(hi, glm::vec2(seen.max));
    // If the two areas do not overlap, the whole scene's extent is kept, so the projection never
    // gets an inverted range.
    if (flo.x < fhi.x && flo.y < fhi.y) {
      lo = flo;
      hi = fhi;
    }
  }

  // Whole texels, and a little room so that edge casters keep their filter taps.
  const float texel = std::max({hi.x - lo.x, hi.y - lo.y, 1e-3f}) / static_cast<float>(resolution);
  // Rounding outwards after two spare texels adds two to three per side.
  lo = glm::floor(lo / texel - 2.0f) * texel;
  hi = glm::ceil(hi / texel + 2.0f) * texel;
  // Light depth grows away from the sun, so `headroom` is taken off the near end. A scene 100 deep
  // gets a margin of 1.5.
  const float margin = 0.5f + (sceneLight.max.z - sceneLight.min.z) * 0.01f;
  const glm::mat4 projection =
      glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, sceneLight.min.z - margin - headroom, sceneLight.max.z + margin);
  out.valid = true;
  out.viewProjection = projection * lightView;
  // Measured again because the padding widened the area.
  out.texelWorld = std::max(hi.x - lo.x, hi.y - lo.y) / static_cast<float>(resolution);
  return out;
}

// Only depth is tested: a box beside the map is allowed, and an empty box has nothing to fall
// outside.
bool WithinDepth(const SunShadow& sun, const Bounds& box) {
  if (box.Empty()) return true;
  for (const glm::vec3& c : Corners(box)) {
    const glm::vec4 p = sun.viewProjection * glm::vec4(c, 1.0f);
    if (p.z < -p.w || p.z > p.w) return false;
  }
  return true;
}

}  // namespace platform::gles3
