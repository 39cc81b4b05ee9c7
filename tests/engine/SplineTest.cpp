/*
 * Checks CatmullRomSpline on point sets whose length, symmetry or ends are known beforehand.
 * Positions are asked for by a fraction of the curve's length, which wraps on closed curves and
 * clamps on open ones. Ends and reassigned curves are compared exactly, the rest within a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <numbers>
#include <vector>

#include "engine/math/Spline.h"

namespace {

using engine::CatmullRomSpline;

// A square of side 4 on the ground: the straight perimeter is 16, and 12 without the closing side.
const std::vector<glm::vec3> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};

float Distance(const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b); }

TEST(Spline, ClosedCurvePassesThroughItsPointsInOrder) {
  const CatmullRomSpline loop(kSquare, true);
  // The square's symmetry puts each corner at a quarter of the length.
  for (std::size_t i = 0; i < kSquare.size(); ++i) {
    EXPECT_LT(Distance(loop.PointAt(static_cast<double>(i) / 4.0), kSquare[i]), 1e-3f) << "corner " << i;
    // The point at the fraction is compared and not the fraction itself, since corner 0 lies at
    // both 0 and 1.
    const double f = loop.NearestFraction(kSquare[i]);
    EXPECT_LT(Distance(loop.PointAt(f), kSquare[i]), 1e-3f) << "corner " << i;
  }
}

TEST(Spline, ClosedSquareIsALittleLongerThanItsPerimeter) {
  const CatmullRomSpline loop(kSquare, true);
  // It bows outwards at the sides, but stays inside the circle through the corners.
  EXPECT_GT(loop.Length(), 16.0f);
  // The circle through the corners has radius 2√2, so its circumference is 4√2π, about 17.77; the
  // length must lie between 16 and that.
  EXPECT_LT(loop.Length(), 4.0f * std::numbers::sqrt2_v<float> * std::numbers::pi_v<float>);
  const CatmullRomSpline open(kSquare, false);
  EXPECT_GT(open.Length(), 12.0f);
  EXPECT_LT(open.Length(), loop.Length());
}

TEST(Spline, ClosedCurveWrapsItsFraction) {
  const CatmullRomSpline loop(kSquare, true);
  for (double f : {0.0, 0.1, 0.37, 0.9}) {
    EXPECT_LT(Distance(loop.PointAt(f + 1.0), loop.PointAt(f)), 1e-4f) << f;
    // Negative fractions wrap as well: 0.37 - 2 is -1.63 and must give the point at 0.37.
    EXPECT_LT(Distance(loop.PointAt(f - 2.0), loop.PointAt(f)), 1e-4f) << f;
  }
  EXPECT_LT(Distance(loop.PointAt(1.0), kSquare[0]), 1e-3f);
}

TEST(Spline, OpenCurveStartsAndEndsExactlyOnItsEndsAndClampsBeyond) {
  // Most of these coordinates have no exact float form, so an end computed by interpolation could
  // miss by a rounding error that the exact comparisons would catch.
  const std::vector<glm::vec3> points = {{0.3f, 0, 0.1f}, {2.7f, 1.1f, 0}, {5.3f, 0, 3.9f}};
  const CatmullRomSpline path(points, false);
  EXPECT_EQ(path.PointAt(0.0), points.front());
  EXPECT_EQ(path.PointAt(1.0), points.back());
  EXPECT_EQ(path.PointAt(1.5), points.back());
  EXPECT_EQ(path.PointAt(-0.5), points.front());
}

TEST(Spline, EqualFractionsAreEqualLengths) {
  // Uneven spacing: a parameter-uniform walk would crawl through the short segment.
  const CatmullRomSpline path({{0, 0, 0}, {1, 0, 0}, {9, 0, 1}, {10, 0, 6}}, false);
  const int n = 50;
  const float expected = path.Length() / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const float step =
        Distance(path.PointAt((i + 1) / static_cast<double>(n)), path.PointAt(i / static_cast<double>(n)));
    // The step is a straight chord and thus slightly shorter than the arc it spans, hence the 2
    // percent.
    EXPECT_NEAR(step, expected, 0.02f * expected) << "step " << i;
  }
}

TEST(Spline, TangentFollowsTheDirectionOfTravel) {
  const CatmullRomSpline loop(kSquare, true);
  // Halfway along the first side the curve heads along +x.
  EXPECT_LT(Distance(loop.TangentAt(0.125), {1, 0, 0}), 1e-3f);
  // 0.625 is the middle of the third side, which runs from x = 4 back to x = 0.
  EXPECT_LT(Distance(loop.TangentAt(0.625), {-1, 0, 0}), 1e-3f);
}

TEST(Spline, AssignedCurveIsTheCurveBuiltFromThosePoints) {
  const std::vector<glm::vec3> open = {{0, 0, 0}, {2, 1, 0}, {3, 0, 5}};
  const CatmullRomSpline built(open, false);
  // Starts out closed, with other points and an extra argument; none of that may show after
  // Assign.
  CatmullRomSpline reused(kSquare, true, 8);
  reused.Assign(open, false);
  EXPECT_FALSE(reused.Closed());
  EXPECT_EQ(reused.Length(), built.Length());
  for (double f = 0.0; f <= 1.0; f += 0.05) EXPECT_EQ(reused.PointAt(f), built.PointAt(f)) << f;
  // No points is a valid input and gives an empty curve of length 0.
  reused.Assign({}, false);
  EXPECT_TRUE(reused.Empty());
  EXPECT_EQ(reused.Length(), 0.0f);
}

}  // namespace
