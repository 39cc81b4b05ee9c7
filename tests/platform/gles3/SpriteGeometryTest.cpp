#include "platform/gles3/SpriteGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/gles3/SpriteAtlas.h"

namespace {

using platform::gles3::SpriteFrame;
using platform::gles3::SpriteQuad;

/// A 100-pixel sliced sprite in the atlas square [0, 1]: a 20-pixel border all round, drawn at
/// 2 pixels per canvas unit (so the border is 10 units on screen).
SpriteFrame SlicedFrame() {
  SpriteFrame f;
  f.pixels = {100, 100};
  f.uvMin = {0.0f, 0.0f};
  f.uvMax = {1.0f, 1.0f};
  f.border = glm::vec4(20.0f);
  f.pixelsPerUnit = 2.0f;
  return f;
}

float Area(const SpriteQuad& q) { return (q.max.x - q.min.x) * (q.max.y - q.min.y); }

TEST(NineSlice, CornersKeepTheirSizeAndTheMiddleStretches) {
  const auto quads = platform::gles3::SliceSprite(SlicedFrame(), {-100, -25}, {200, 50});
  ASSERT_EQ(quads.size(), 9u);
  // Row by row from the bottom: the corners are 10 x 10 units with 20-pixel texture corners.
  EXPECT_EQ(quads[0].min, glm::vec2(-100, -25));
  EXPECT_EQ(quads[0].max, glm::vec2(-90, -15));
  EXPECT_EQ(quads[0].uvMax, glm::vec2(0.2f, 0.2f));
  EXPECT_EQ(quads[8].min, glm::vec2(90, 15));
  EXPECT_EQ(quads[8].uvMin, glm::vec2(0.8f, 0.8f));
  // The middle takes the rest, with the middle of the texture.
  EXPECT_EQ(quads[4].min, glm::vec2(-90, -15));
  EXPECT_EQ(quads[4].max, glm::vec2(90, 15));
  EXPECT_EQ(quads[4].uvMin, glm::vec2(0.2f, 0.2f));
  EXPECT_EQ(quads[4].uvMax, glm::vec2(0.8f, 0.8f));
  float area = 0.0f;
  for (const SpriteQuad& q : quads) area += Area(q);
  EXPECT_FLOAT_EQ(area, 200.0f * 50.0f);
}

TEST(NineSlice, ARectangleSmallerThanTwoBordersShrinksThemTogether) {
  // 12 units tall cannot hold two 10-unit borders: both axes' borders become 6, corners stay square.
  const auto quads = platform::gles3::SliceSprite(SlicedFrame(), {0, 0}, {40, 12});
  ASSERT_EQ(quads.size(), 6u);  // no middle row left
  EXPECT_EQ(quads[0].max, glm::vec2(6, 6));
  EXPECT_EQ(quads[1].min, glm::vec2(6, 0));
  EXPECT_EQ(quads[1].max, glm::vec2(34, 6));
  EXPECT_EQ(quads[5].max, glm::vec2(40, 12));
}

TEST(NineSlice, SimpleSpritesAreOneQuadAndEmptyRectanglesNothing) {
  SpriteFrame simple = SlicedFrame();
  simple.border = glm::vec4(0.0f);
  const auto one = platform::gles3::SliceSprite(simple, {1, 2}, {3, 4});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].max, glm::vec2(4, 6));
  EXPECT_TRUE(platform::gles3::SliceSprite(SlicedFrame(), {0, 0}, {0, 50}).empty());
  EXPECT_TRUE(platform::gles3::SliceSprite(SlicedFrame(), {0, 0}, {50, -1}).empty());
}

TEST(PreserveAspect, ShrinksOneAxisAboutThePivot) {
  struct Case {
    glm::vec2 pivot;
    float aspect;
    glm::vec2 min, size;
  };
  // A 200 x 100 rectangle from (-100, -50).
  const Case cases[] = {
      {{0.5f, 0.5f}, 1.0f, {-50, -50}, {100, 100}},  // square sprite: narrower, centred
      {{0.0f, 0.5f}, 1.0f, {-100, -50}, {100, 100}}, // pivot on the left: stays on the left
      {{1.0f, 0.5f}, 1.0f, {0, -50}, {100, 100}},
      {{0.5f, 0.0f}, 4.0f, {-100, -50}, {200, 50}},  // wide sprite: lower, pivot at the bottom
      {{0.5f, 0.5f}, 4.0f, {-100, -25}, {200, 50}},
  };
  for (const Case& c : cases) {
    glm::vec2 min(-100, -50), size(200, 100);
    platform::gles3::PreserveAspect(min, size, c.pivot, c.aspect);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(size, c.size);
  }
}

float FanArea(const std::vector<platform::gles3::SpriteTriangle>& fan) {
  float area = 0.0f;
  for (const auto& t : fan) {
    const glm::vec2 a = t.position[1] - t.position[0];
    const glm::vec2 b = t.position[2] - t.position[0];
    area += std::fabs(a.x * b.y - a.y * b.x) * 0.5f;
  }
  return area;
}

TEST(RadialFill, SweepsClockwiseFromTwelveOClock) {
  const glm::vec2 min(0, 0), size(100, 100);
  struct Case {
    float amount, area;
  };
  for (const Case c : {Case{1.0f, 10000.0f}, Case{0.5f, 5000.0f}, Case{0.25f, 2500.0f}, Case{0.125f, 1250.0f},
                       Case{0.0f, 0.0f}}) {
    SCOPED_TRACE(c.amount);
    EXPECT_NEAR(FanArea(platform::gles3::RadialFill(min, size, {0, 0}, {1, 1}, c.amount)), c.area, 0.05f);
  }
  // A quarter is the top-right quadrant, with the texture mapped as for the whole rectangle.
  for (const auto& t : platform::gles3::RadialFill(min, size, {0, 0}, {1, 1}, 0.25f)) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(t.position[k].x, 50.0f - 1e-3f);
      EXPECT_GE(t.position[k].y, 50.0f - 1e-3f);
      EXPECT_NEAR(t.uv[k].x, t.position[k].x / 100.0f, 1e-5f);
    }
  }
}

}  // namespace
