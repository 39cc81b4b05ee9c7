/*
 * Samples the easing functions and compares them with known curve values, the height of the back
 * overshoot and the contact points of the bounce. The table kCurves feeds both the sampling test
 * and the name round trip, so a curve added there gets both checks. The overshoot and bounce tests
 * look between the five sampled times, where the table would miss a misplaced peak or segment
 * border.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/tween/Easing.h"

namespace {

using engine::Ease;
using engine::Evaluate;

struct Curve {
  Ease ease;
  std::array<float, 5> at;  // t = 0, 0.25, 0.5, 0.75, 1
};

// From the textbook formulas, back overshoot s = 1.70158 (2.5949095 for in-out).
constexpr Curve kCurves[] = {
    {Ease::Linear, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
    {Ease::InSine, {0.0f, 0.076120f, 0.292893f, 0.617317f, 1.0f}},
    {Ease::OutSine, {0.0f, 0.382683f, 0.707107f, 0.923880f, 1.0f}},
    {Ease::InOutSine, {0.0f, 0.146447f, 0.5f, 0.853553f, 1.0f}},
    {Ease::InQuad, {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}},
    {Ease::OutQuad, {0.0f, 0.4375f, 0.75f, 0.9375f, 1.0f}},
    {Ease::InOutQuad, {0.0f, 0.125f, 0.5f, 0.875f, 1.0f}},
    {Ease::InBack, {0.0f, -0.064137f, -0.087698f, 0.182590f, 1.0f}},
    {Ease::OutBack, {0.0f, 0.817410f, 1.087697f, 1.064137f, 1.0f}},
    {Ease::InOutBack, {0.0f, -0.099682f, 0.5f, 1.099682f, 1.0f}},
    {Ease::OutBounce, {0.0f, 0.472656f, 0.765625f, 0.972656f, 1.0f}},
};

TEST(Easing, MatchesTheTextbookCurves) {
  constexpr float kTimes[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (const Curve& c : kCurves) {
    for (std::size_t i = 0; i < 5; ++i) {
      // The table holds six decimals, so 2e-6 leaves room for its rounding plus float error.
      EXPECT_NEAR(Evaluate(c.ease, kTimes[i]), c.at[i], 2e-6f) << engine::EaseName(c.ease) << " at " << kTimes[i];
    }
    // The ends are compared exactly: a curve that stops at 0.999999 passes the line above but
    // fails here.
    EXPECT_EQ(Evaluate(c.ease, 0.0f), 0.0f) << engine::EaseName(c.ease);
    EXPECT_EQ(Evaluate(c.ease, 1.0f), 1.0f) << engine::EaseName(c.ease);
  }
}

TEST(Easing, BackCurvesOvershootByTenPercent) {
  float outPeak = 0.0f, inDip = 0.0f;
  for (int i = 0; i <= 1000; ++i) {
    const float t = static_cast<float>(i) / 1000.0f;
    // A grid of 0.001 is fine enough because the curve is flat around its extreme, so the sampled
    // peak misses the true one by far less than 1e-3.
    outPeak = std::max(outPeak, Evaluate(Ease::OutBack, t));
    inDip = std::min(inDip, Evaluate(Ease::InBack, t));
  }
  EXPECT_NEAR(outPeak, 1.1f, 1e-3f);
  EXPECT_NEAR(inDip, -0.1f, 1e-3f);
}

TEST(Easing, OutBounceTouchesOneAtTheEndOfItsFirstDrop) {
  EXPECT_NEAR(Evaluate(Ease::OutBounce, 1.0f / 2.75f), 1.0f, 1e-6f);
  // Just before the contact the curve is still steep: 7.5625 * t * t at 1e-4 short of 1/2.75 gives
  // about 0.99945, hence the wider tolerance.
  EXPECT_NEAR(Evaluate(Ease::OutBounce, 1.0f / 2.75f - 1e-4f), 1.0f, 2e-3f);
  // The second arc has its lowest point here, at 0.75.
  EXPECT_LT(Evaluate(Ease::OutBounce, 1.5f / 2.75f), 0.76f) << "and bounces back down";
}

TEST(Easing, NamesReadBack) {
  for (const Curve& c : kCurves) EXPECT_EQ(engine::EaseFromName(engine::EaseName(c.ease)), c.ease);
  EXPECT_EQ(engine::EaseFromName("OutQuint"), std::nullopt);
}

}  // namespace
