#include <gtest/gtest.h>

#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "platform/gles3/ShadowFit.h"

namespace {

using platform::gles3::Bounds;
using platform::gles3::FrameView;

Bounds Box(glm::vec3 lo, glm::vec3 hi) {
  Bounds b;
  b.Add(lo);
  b.Add(hi);
  return b;
}

class ShadowFitTest : public ::testing::Test {
 protected:
  ShadowFitTest() {
    engine::WorldObject& o = scene.CreateObject("Camera");
    camera = &o.AddComponent<engine::Camera>();
    camera->fieldOfView = 46.0f;
    // A 540 by 960 portrait screen gives an aspect of 0.5625, so it must be set before View builds
    // a projection.
    scene.GetScreen() = {540, 960};
  }

  FrameView View(glm::vec3 position, glm::vec3 euler) {
    camera->GetTransform().SetPosition(position);
    camera->GetTransform().SetEulerAngles(euler);
    return FrameView::Of(*camera);
  }

  /// Where the ray through normalised screen point (u, v) in [-1, 1] meets the ground y = 0.
  static glm::vec3 GroundAt(const FrameView& v, float u, float w) {
    // Dividing by the projection's diagonal turns a screen coordinate into a sideways step per
    // unit of forward.
    const glm::vec3 d = v.forward + v.right * (u / v.projection[0][0]) + v.up * (w / v.projection[1][1]);
    // Solves position.y + t * d.y = 0, so the ray must point downwards: from height 44 with d.y =
    // -0.707, t is about 62.2.
    return v.position + d * (-v.position.y / d.y);
  }

  engine::Scene scene;
  engine::Camera* camera = nullptr;
  const glm::vec3 toSun = glm::normalize(glm::vec3(-0.45f, 0.8f, -0.4f));
  // The town's ground and a tower on it.
  std::vector<Bounds> town = {Box({-30, -0.8f, -35}, {30, 0, 35}), Box({-2, 0, -2}, {2, 12, 2})};
};

TEST_F(ShadowFitTest, CoversTheGroundInViewAndEveryCasterInDepth) {
  const FrameView v = View({0, 44, -36}, {45, 0, 0});
  Bounds all;
  for (const Bounds& b : town) all.Add(b);
  const auto sun = platform::gles3::FitSunShadow(toSun, v, all, town, 1024);
  ASSERT_TRUE(sun.valid);
  for (float u : {-1.0f, 0.0f, 1.0f}) {
    for (float w : {-1.0f, 0.0f, 0.6f}) {
      const glm::vec3 p = GroundAt(v, u, w);
      const glm::vec4 c = sun.viewProjection * glm::vec4(p, 1.0f);
      EXPECT_LE(std::abs(c.x), 1.0f) << "ground seen at (" << u << ", " << w << ")";
      EXPECT_LE(std::abs(c.y), 1.0f) << "ground seen at (" << u << ", " << w << ")";
    }
  }
  for (const Bounds& b : town) {
    for (int i = 0; i < 8; ++i) {
      // Bits of i pick the corner: i = 5 takes max.x, min.y and max.z.
      const glm::vec3 p((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
      EXPECT_LE(std::abs((sun.viewProjection * glm::vec4(p, 1.0f)).z), 1.0f) << "casters lie within the depth range";
    }
  }
  // A still camera gives the same map.
  const auto again = platform::gles3::FitSunShadow(toSun, v, all, town, 1024);
  EXPECT_EQ(again.viewProjection, sun.viewProjection);
}

TEST_F(ShadowFitTest, HeadroomKeepsWhatMovesAboveTheRestingCastersInDepth) {
  const FrameView v = View({0, 44, -36}, {45, 0, 0});
  Bounds all;
  for (const Bounds& b : town) all.Add(b);
  // Stars thrown over the casters' corner nearest the sun (x -30, z -35, up to the tower's
  // height of 12): 4 and 20 units above it.
  const Bounds low = Box({-30, 16, -35}, {-29.5f, 16.5f, -34.5f});
  const Bounds high = Box({-30, 32, -35}, {-29.5f, 32.5f, -34.5f});
  const auto tight = platform::gles3::FitSunShadow(toSun, v, all, town, 1024);
  const auto roomy = platform::gles3::FitSunShadow(toSun, v, all, town, 1024, 8.0f);
  ASSERT_TRUE(tight.valid && roomy.valid);
  EXPECT_TRUE(platform::gles3::WithinDepth(tight, all));
  EXPECT_FALSE(platform::gles3::WithinDepth(tight, low)) << "without headroom the star is cut off";
  EXPECT_TRUE(platform::gles3::WithinDepth(roomy, low));
  EXPECT_FALSE(platform::gles3::WithinDepth(roomy, high)) << "past the headroom: the renderer fits to every caster";
  // Headroom changes the depth range only: the map covers the same ground.
  const glm::vec4 p = glm::vec4(GroundAt(v, 0.5f, 0.5f), 1.0f);
  EXPECT_NEAR((tight.viewProjection * p).x, (roomy.viewProjection * p).x, 1e-5f);
  EXPECT_NEAR((tight.viewProjection * p).y, (roomy.viewProjection * p).y, 1e-5f);
  EXPECT_EQ(tight.texelWorld, roomy.texelWorld);
}

TEST_F(ShadowFitTest, AClosestViewGetsFinerTexelsAndABackdropChangesLittle) {
  Bounds all;
  for (const Bounds& b : town) all.Add(b);
  const FrameView wide = View({0, 44, -36}, {45, 0, 0});
  // Both views come from one camera, so wide must keep its values after this move.
  const FrameView close = View({0, 8, -8}, {40, 0, 0});
  const float wideTexel = platform::gles3::FitSunShadow(toSun, wide, all, town, 1024).texelWorld;
  const float closeTexel = platform::gles3::FitSunShadow(toSun, close, all, town, 1024).texelWorld;
  EXPECT_LT(closeTexel, wideTexel * 0.5f);

  // A huge plane far behind the town, tilted towards the camera.
  std::vector<Bounds> withBackdrop = town;
  withBackdrop.push_back(Box({-50, -86, -1}, {50, 26, 140}));
  Bounds both = all;
  both.Add(withBackdrop.back());
  const float backdropTexel = platform::gles3::FitSunShadow(toSun, wide, both, withBackdrop, 1024).texelWorld;
  EXPECT_LT(backdropTexel, wideTexel * 1.25f);
}

TEST_F(ShadowFitTest, NothingToCastIsNoMap) {
  EXPECT_FALSE(platform::gles3::FitSunShadow(toSun, View({0, 10, -10}, {45, 0, 0}), Bounds(), {}, 1024).valid);
}

}  // namespace
