/*
 * Drives path followers along closed spline loops in a real scene, with no mocks, and compares
 * where they stand with the spline's own answers. A test builds a path and a follower, wakes the
 * scene with a step or Begin, then reads positions as fractions of the loop from 0 up to but not
 * including 1. Fields such as speed and start are set before that first wake, because the start
 * fraction is taken then. Length, speed and the frame time of 0.02 give the expected values, so
 * the checks hold without knowing how the curve is sampled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"
#include "engine/path/PathFollower.h"
#include "engine/scene/SceneLoader.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::PathFollower;
using engine::SplinePath;

constexpr float kDt = 0.02f;

// Returns n points in the xz plane without repeating the first, since the path closes the loop
// from last to first by itself. Circle(4, 6) gives (6,0,0), (0,0,6), (-6,0,0), (0,0,-6), up to
// rounding.
std::vector<glm::vec3> Circle(int n, float radius) {
  std::vector<glm::vec3> points;
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    points.push_back({radius * std::cos(a), 0.0f, radius * std::sin(a)});
  }
  return points;
}

::testing::AssertionResult Near(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
  // Measures distance, not each axis, and accepts a difference equal to the tolerance. A NaN
  // coordinate makes the comparison false, so it fails and prints both points.
  if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

/// A path object and a follower object in a fresh scene, driven at 50 frames a second.
class PathFollowerTest : public ::testing::Test {
 protected:
  // The points are local to the new object; its position, angles in degrees and uniform scale
  // carry them into the world. The counter keeps names distinct when a test makes several paths.
  SplinePath& MakePath(std::vector<glm::vec3> points, const glm::vec3& position = glm::vec3(0.0f),
                       const glm::vec3& euler = glm::vec3(0.0f), float scale = 1.0f) {
    engine::WorldObject& o = scene.CreateObject("Path" + std::to_string(++_paths));
    o.GetTransform().SetLocalPosition(position);
    o.GetTransform().SetLocalEulerAngles(euler);
    o.GetTransform().SetLocalScale(glm::vec3(scale));
    SplinePath& path = o.AddComponent<SplinePath>();
    path.points = std::move(points);
    return path;
  }
  // Sets the fields directly, which suits a follower that has not woken yet. Later changes go
  // through SetFollowSpeed and SetPosition.
  PathFollower& MakeFollower(SplinePath& path, float speed, double start = 0.0) {
    PathFollower& f = scene.CreateObject("Walker" + std::to_string(++_followers)).AddComponent<PathFollower>();
    f.path = &path;
    f.followSpeed = speed;
    f.startPosition = start;
    return f;
  }

  engine::Scene scene;
  // Must stay below the scene, because members are built in declaration order and the driver is
  // given that scene.
  platform::FrameDriver driver{scene, kDt};

 private:
  int _paths = 0;
  int _followers = 0;
};

TEST_F(PathFollowerTest, WalksAtItsSpeedAndLapsInLengthOverSpeed) {
  struct Case {
    const char* name;
    std::vector<glm::vec3> points;
    float speed;
  };
  const std::vector<Case> cases = {
      {"circle of 8", Circle(8, 10.0f), 3.0f},
      {"circle of 4", Circle(4, 6.0f), 1.2f},
      // A long side between short ones: the parameter's speed varies most along it.
      {"uneven loop", {{0, 0, 0}, {40, 0, 0}, {41, 0, 1}, {41, 0, 30}, {0, 0, 30}}, 5.0f},
      {"hilly loop", {{0, 0, 0}, {10, 3, 0}, {10, 3, 10}, {0, 0, 10}}, 2.0f},
  };
  for (const Case& c : cases) {
    engine::Scene local;
    platform::FrameDriver frames(local, kDt);
    SplinePath& path = local.CreateObject("Path").AddComponent<SplinePath>();
    path.points = c.points;
    PathFollower& f = local.CreateObject("Walker").AddComponent<PathFollower>();
    f.path = &path;
    f.followSpeed = c.speed;
    // This first frame both wakes the follower and walks one step, which is why the frame count
    // below begins at 1 and the first measured step starts from the spline's point at 0.
    frames.Step(1);
    const float length = f.Length();
    const double expectedFrames = length / c.speed / kDt;
    glm::vec3 last = path.Spline().PointAt(0.0);
    double walked = 0.0, worstStep = 0.0;
    auto measure = [&] {
      const glm::vec3 now = f.GetTransform().Position();
      const double step = glm::length(now - last);
      walked += step;
      // Keeps the largest relative error of any frame. At speed 3 a step should be 3 × 0.02 = 0.06
      // units, so the 1% limit allows 0.0006.
      worstStep = std::max(worstStep, std::abs(step - c.speed * kDt) / (c.speed * kDt));
      last = now;
    };
    measure();
    int lapFrames = 1;
    // The cap ends the loop if the follower never wraps; the frame count check then fails instead
    // of the test hanging.
    while (lapFrames < 100000) {
      const double before = f.Position();
      frames.Step(1);
      ++lapFrames;
      measure();
      // With a positive speed the fraction can only drop by passing the end of the loop, so a drop
      // marks a finished lap.
      if (f.Position() < before) break;
    }
    // The wrap shows on the first whole frame past the end: a lap needing 1033.3 frames is seen in
    // frame 1034, hence a tolerance of one frame.
    EXPECT_LE(std::abs(lapFrames - expectedFrames), 1.0) << c.name << ": a lap of " << length << " units";
    EXPECT_LT(worstStep, 0.01) << c.name << ": every frame walks speed × dt";
    // Straight steps cut the curve slightly short, and the last one overshoots the start by up to
    // a step; the two terms cover these.
    EXPECT_NEAR(walked, length, 0.005 * length + c.speed * kDt) << c.name << ": the lap's distance";
  }
}

TEST_F(PathFollowerTest, EqualFractionsAreEqualDistances) {
  // Steps of about a frame's walk, where the parameter's uneven speed inside one sample shows.
  SplinePath& path = MakePath({{0, 0, 0}, {40, 0, 0}, {41, 0, 1}, {41, 0, 30}, {0, 0, 30}});
  const engine::CatmullRomSpline& spline = path.Spline();
  const int n = 5000;
  // The loop is cut into 5000 parts of about 0.03 units, short enough that the straight distance
  // between neighbours stands for the distance along the curve. The last round asks for the point
  // at exactly 1.0, which has to close the loop.
  const double expected = spline.Length() / n;
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = glm::length(spline.PointAt((i + 1.0) / n) - spline.PointAt(i / static_cast<double>(n)));
    worst = std::max(worst, std::abs(d - expected) / expected);
  }
  EXPECT_LT(worst, 0.01);
}

TEST_F(PathFollowerTest, PathIsBuiltInWorldSpaceFromLocalPoints) {
  SplinePath& unit = MakePath(Circle(6, 4.0f));
  SplinePath& moved = MakePath(Circle(6, 4.0f), {5, 1, -2}, {0, 90, 0}, 2.0f);
  PathFollower& f = MakeFollower(moved, 0.0f);
  driver.Step(1);
  // Moving and turning keep a curve's length and a scale of 2 doubles it, so a spline built from
  // untransformed points would fail here.
  EXPECT_NEAR(moved.Length(), 2.0f * unit.Length(), 1e-3f * unit.Length());
  EXPECT_TRUE(Near(f.GetTransform().Position(), moved.GetTransform().TransformPoint(moved.points[0])));
  // A point repeated, also the first again at the end, changes nothing.
  SplinePath& repeated = MakePath({{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}, {0, 0, 0}});
  SplinePath& plain = MakePath({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}});
  EXPECT_FLOAT_EQ(repeated.Length(), plain.Length());
}

TEST_F(PathFollowerTest, PositionWrapsBothWays) {
  SplinePath& path = MakePath(Circle(8, 10.0f));
  struct Case {
    double start;
    float speed;
    int frames;
  };
  // The third case walks 700 × 0.12 = 84 units round a loop of about 62, so it passes the end
  // going forward. The fourth goes back 0.02 units from 0 and must come out just below 1.
  const std::vector<Case> cases = {{0.9, 4.0f, 40}, {0.1, -4.0f, 40}, {0.5, 6.0f, 700}, {0.0, -1.0f, 1}};
  std::vector<PathFollower*> followers;
  for (const Case& c : cases) followers.push_back(&MakeFollower(path, c.speed, c.start));
  scene.Begin();  // wakes: every follower stands at its start
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_DOUBLE_EQ(followers[i]->Position(), cases[i].start);
  for (int frame = 0; frame < 700; ++frame) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // Checked before the step, so a case with 40 frames moves in frames 0 to 39 and then stands
      // still while the others go on.
      if (frame == cases[i].frames) followers[i]->SetFollowSpeed(0.0f);
    }
    driver.Step(1);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    double expected = c.start + c.frames * (static_cast<double>(c.speed) * kDt) / path.Length();
    // Subtracting the floor wraps both ways: 1.85 becomes 0.85 and -0.0003 becomes 0.9997.
    expected -= std::floor(expected);
    EXPECT_NEAR(followers[i]->Position(), expected, 1e-7) << "case " << i;
    EXPECT_GE(followers[i]->Position(), 0.0);
    EXPECT_LT(followers[i]->Position(), 1.0);
  }

  struct Set {
    double fraction;
    double position;
  };
  // The last entry guards a rounding edge: -1e-18 minus its floor of -1 rounds to exactly 1.0 in a
  // double, which lies outside the range, so 0 is expected.
  for (const Set& s : std::vector<Set>{{1.25, 0.25}, {-0.25, 0.75}, {1.0, 0.0}, {-3.0, 0.0}, {-1e-18, 0.0}}) {
    followers[0]->SetPosition(s.fraction);
    EXPECT_DOUBLE_EQ(followers[0]->Position(), s.position) << "SetPosition(" << s.fraction << ")";
  }
}

TEST_F(PathFollowerTest, SetPositionPlacesAndFacesAlongThePath) {
  SplinePath& path = MakePath({{0, 0, 0}, {10, 2, 0}, {10, 2, 10}, {0, 0, 10}});
  PathFollower& f = MakeFollower(path, 0.0f);
  driver.Step(1);
  for (double fraction : {0.0, 0.1, 0.37, 0.5, 0.81}) {
    // No frame runs after this call, so the new place and facing have to be applied at once.
    f.SetPosition(fraction);
    const engine::Transform& t = f.GetTransform();
    EXPECT_TRUE(Near(t.Position(), path.Spline().PointAt(fraction))) << fraction;
    EXPECT_TRUE(Near(t.Forward(), path.Spline().TangentAt(fraction))) << "faces along the slope at " << fraction;
    EXPECT_NEAR(t.Right().y, 0.0f, 1e-5f) << "no roll: world up stays in the upright plane at " << fraction;
    // A level right vector alone would also fit a follower hanging upside down; this rules that
    // out.
    EXPECT_GT(t.Up().y, 0.0f) << fraction;
  }

  f.faceAlongPath = false;
  const glm::quat kept = f.GetTransform().Rotation();
  f.SetPosition(0.25);
  EXPECT_TRUE(Near(f.GetTransform().Position(), path.Spline().PointAt(0.25)));
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1.
  EXPECT_LT(1.0f - std::abs(glm::dot(f.GetTransform().Rotation(), kept)), 1e-6f);
}

TEST_F(PathFollowerTest, VerticalTangentKeepsTheRotation) {
  // Up a pole and down again: the tangent is vertical along it.
  SplinePath& pole = MakePath({{0, 0, 0}, {0, 10, 0}});
  PathFollower& f = MakeFollower(pole, 0.0f);
  f.GetTransform().SetLocalEulerAngles({0, 30, 0});
  const glm::quat kept = f.GetTransform().Rotation();
  driver.Step(1);
  // The loop runs up and back down, so a quarter of it is about half-way up. The height check
  // proves that the follower moved while its rotation stayed; a vertical direction leaves the
  // heading around world up undefined.
  f.SetPosition(0.25);
  EXPECT_GT(f.GetTransform().Position().y, 1.0f);
  EXPECT_LT(1.0f - std::abs(glm::dot(f.GetTransform().Rotation(), kept)), 1e-6f);
}

TEST_F(PathFollowerTest, PositionSetBeforeWakingWinsOverTheStart) {
  SplinePath& path = MakePath(Circle(8, 10.0f));
  PathFollower& fresh = MakeFollower(path, 0.0f, 0.3);
  PathFollower& restored = MakeFollower(path, 0.0f, 0.3);
  // Put to sleep before the first step, so this follower has not taken its start of 0.3 when
  // SetPosition is called.
  restored.Object().SetActive(false);
  driver.Step(1);
  restored.SetPosition(0.6);  // a saved place, restored while the object still sleeps
  restored.Object().SetActive(true);
  driver.Step(1);
  EXPECT_DOUBLE_EQ(fresh.Position(), 0.3);
  EXPECT_TRUE(Near(fresh.GetTransform().Position(), path.Spline().PointAt(0.3)));
  EXPECT_DOUBLE_EQ(restored.Position(), 0.6);
  EXPECT_TRUE(Near(restored.GetTransform().Position(), path.Spline().PointAt(0.6)));
}

// Covers a follower with no path assigned and one whose path has no points. Both report length 0,
// and neither stepping nor SetPosition may move them.
TEST_F(PathFollowerTest, WithoutAPathNothingMoves) {
  PathFollower& f = scene.CreateObject("Lost").AddComponent<PathFollower>();
  f.followSpeed = 3.0f;
  f.GetTransform().SetLocalPosition({1, 2, 3});
  SplinePath& empty = MakePath({});
  PathFollower& g = MakeFollower(empty, 3.0f);
  g.GetTransform().SetLocalPosition({4, 5, 6});
  driver.Step(5);
  f.SetPosition(0.5);
  EXPECT_EQ(f.Length(), 0.0f);
  EXPECT_EQ(g.Length(), 0.0f);
  EXPECT_TRUE(Near(f.GetTransform().Position(), {1, 2, 3}));
  EXPECT_TRUE(Near(g.GetTransform().Position(), {4, 5, 6}));
}

TEST(PathScene, LoadsPathAndFollowerFromSceneData) {
  // Comes before loading, because the scene data names the component types by text.
  engine::RegisterPathComponents();
  engine::Scene scene;
  engine::SceneLoader::LoadText(scene, R"({"objects": [
    {"name": "Route", "position": [0, 0, 5],
     "components": [{"type": "SplinePath", "points": [[0, 0, 0], [8, 0, 0], [8, 0, 8], [0, 0, 8]]}]},
    {"name": "Mower", "components": [{"type": "PathFollower", "path": "/Route", "followSpeed": 1.5,
                                      "startPosition": 0.25, "faceAlongPath": false}]}
  ]})",
                                "route.json");
  platform::FrameDriver driver(scene, kDt);
  // Wakes the objects without running a frame. A step would walk 1.5 × 0.02 = 0.03 units and take
  // the follower off its start.
  scene.Begin();
  PathFollower* f = scene.Find("Mower")->GetComponent<PathFollower>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FollowSpeed(), 1.5f);
  EXPECT_FALSE(f->faceAlongPath);
  EXPECT_DOUBLE_EQ(f->Position(), 0.25);
  // The square's corners sit at quarters of its length.
  EXPECT_TRUE(Near(f->GetTransform().Position(), {8, 0, 5}, 1e-3f));
}

}  // namespace
