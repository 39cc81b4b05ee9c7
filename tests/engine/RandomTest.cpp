#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <glm/geometric.hpp>
#include <vector>

#include "engine/core/Random.h"

namespace {

TEST(Random, IntRangeExcludesItsMax) {
  engine::Random random(3);
  std::array<int, 3> seen{};
  for (int i = 0; i < 3000; ++i) {
    const int v = random.Range(4, 7);
    ASSERT_GE(v, 4);
    ASSERT_LT(v, 7);
    ++seen[static_cast<std::size_t>(v - 4)];
  }
  for (int n : seen) EXPECT_GT(n, 900) << "each value comes out about a third of the time";
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(5, 2), 5);
}

TEST(Random, FloatRangeReachesBothEndsAndNeverLeavesThem) {
  // Each end comes out once in 2^24 + 1 draws; with this seed both do within the first 200,000.
  // A range whose width does not add back exactly onto its start must still end exactly at max.
  constexpr std::uint64_t kSeed = 686;
  constexpr float kMin = -5.0f, kMax = -1.6f;
  engine::Random random(kSeed);
  bool sawMin = false, sawMax = false;
  for (int i = 0; i < 200000; ++i) {
    const float v = random.Range(kMin, kMax);
    ASSERT_GE(v, kMin);
    ASSERT_LE(v, kMax);
    sawMin = sawMin || v == kMin;
    sawMax = sawMax || v == kMax;
  }
  EXPECT_TRUE(sawMin);
  EXPECT_TRUE(sawMax);
}

TEST(Random, InsideUnitSphereStaysInsideAndFillsIt) {
  engine::Random random(11);
  int outerHalf = 0;
  for (int i = 0; i < 4000; ++i) {
    const float r = glm::length(random.InsideUnitSphere());
    ASSERT_LE(r, 1.0f);
    if (r > 0.7937f) ++outerHalf;  // the shell beyond the cube root of 1/2 holds half the volume
  }
  EXPECT_NEAR(outerHalf, 2000, 200);
}

TEST(Random, SameSeedGivesTheSameSequence) {
  engine::Random a(42), b(42), c(43);
  std::vector<float> fromA, fromB, fromC;
  for (int i = 0; i < 50; ++i) {
    fromA.push_back(a.Range(0.0f, 1.0f) + static_cast<float>(a.Range(0, 100)));
    fromB.push_back(b.Range(0.0f, 1.0f) + static_cast<float>(b.Range(0, 100)));
    fromC.push_back(c.Range(0.0f, 1.0f) + static_cast<float>(c.Range(0, 100)));
  }
  EXPECT_EQ(fromA, fromB);
  EXPECT_NE(fromA, fromC);

  a.Seed(7);
  b.Seed(7);
  EXPECT_EQ(a.InsideUnitSphere(), b.InsideUnitSphere());
}

}  // namespace
