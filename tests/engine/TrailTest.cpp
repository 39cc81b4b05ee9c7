/*
 * Runs a moving object through a headless frame loop and checks which points its trail keeps: how
 * many, how old, in what order, and when they are dropped. The object moves one unit along x per
 * frame, so the positions double as a frame count. The fixture tests set the trail's time, step
 * the driver and then read the points; the last test loads a trail from scene text instead, after
 * registering the component types.
 */
#include <gtest/gtest.h>

#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"
#include "engine/render/Trail.h"
#include "engine/scene/SceneLoader.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::Trail;

constexpr float kDt = 0.02f;

/// Moves its object one unit along x every frame tick.
class Runner : public engine::Component {
 protected:
  void Update() override {
    engine::Transform& t = GetTransform();
    t.SetPosition(t.Position() + glm::vec3(1, 0, 0));
  }
};

// The scene is declared first because the driver and the object are both initialised from it. The
// trail pointer is set in the constructor body, once the object exists.
class TrailTest : public ::testing::Test {
 protected:
  TrailTest() : runner(scene.CreateObject("Runner")) {
    runner.AddComponent<Runner>();
    trail = &runner.AddComponent<Trail>();
  }

  engine::Scene scene;
  platform::FrameDriver driver{scene, kDt};
  engine::WorldObject& runner;
  Trail* trail = nullptr;
};

TEST_F(TrailTest, KeepsThePointsOfTheLastTimeSeconds) {
  struct Case {
    float time;
    std::size_t points;  // at 50 frames a second: the frame now and every one within `time` before it
  };
  // At 0.02 s a frame, 0.1 s spans 5 intervals and so 6 points, and 0.4 s spans 20 and so 21. A
  // time of 0 keeps none, not even the current frame's. The 80 frames per case last 1.6 s, enough
  // to fill the longest time of 1 s.
  for (const Case& c : std::vector<Case>{{0.1f, 6}, {0.4f, 21}, {0.0f, 0}, {1.0f, 51}}) {
    trail->SetTime(c.time);
    driver.Step(80);
    ASSERT_EQ(trail->Points().size(), c.points) << "time " << c.time;
    if (c.points == 0) continue;
    const double now = scene.Time();
    EXPECT_LE(now - trail->Points().front().at, c.time + 1e-6) << "time " << c.time;
    EXPECT_EQ(trail->Points().back().position, runner.GetTransform().Position()) << "newest last";
    for (std::size_t i = 1; i < c.points; ++i) {
      EXPECT_FLOAT_EQ(trail->Points()[i].position.x - trail->Points()[i - 1].position.x, 1.0f) << "oldest first";
    }
  }
}

TEST_F(TrailTest, KeepsAtMostItsCapOfPoints) {
  // The time is long so that the count, not the age of the points, is the limit under test.
  trail->SetTime(60.0f);
  driver.Step(static_cast<int>(Trail::kMaxPoints) + 50);
  ASSERT_EQ(trail->Points().size(), Trail::kMaxPoints);
  EXPECT_EQ(trail->Points().back().position, runner.GetTransform().Position());
}

TEST_F(TrailTest, LeavingPlayForgetsTheStreak) {
  trail->SetTime(0.4f);
  driver.Step(10);
  runner.SetActive(false);
  EXPECT_TRUE(trail->Points().empty());
  runner.GetTransform().SetPosition({100, 0, 0});
  runner.SetActive(true);
  driver.Step(1);
  // A kept streak would stretch from the old position to the new one. The single point is at 101
  // because the object moves one unit from 100 in the frame after it returns.
  ASSERT_EQ(trail->Points().size(), 1u);
  EXPECT_EQ(trail->Points().front().position, glm::vec3(101, 0, 0));
}

TEST(TrailScene, LoadsItsFieldsFromSceneData) {
  engine::RegisterAnimationComponents();
  engine::Scene scene;
  engine::SceneLoader::LoadText(scene, R"({"objects": [
    {"name": "Taxi", "components": [{"type": "Trail", "time": 0.4, "width": 0.5, "color": "#FF000080"}]}
  ]})",
                                "trail.json");
  const Trail* t = scene.Find("Taxi")->GetComponent<Trail>();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->Time(), 0.4f);
  EXPECT_FLOAT_EQ(t->width, 0.5f);
  // The last two hex digits are the alpha: 80 in hex is 128, so about 0.502 of 255.
  EXPECT_NEAR(t->color.w, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(t->color.x, 1.0f);
}

}  // namespace
