/*
 * Checks when the automation takes screenshots, injects scripted pointer events and ends a run,
 * counted in frames of a real `Scene`. Most tests run at 0.1 s a frame, so a time in seconds maps
 * to a frame number by simple division. `Drive` holds the frame loop for the screenshot and quit
 * tests; the other two step the scene themselves because they look at the pointer or make a
 * capture fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/common/Automation.h"
#include "engine/core/Scene.h"

namespace {

using Kind = engine::PointerEvent::Kind;

/// Runs frames of `dt` through the automation; returns the frame numbers (1-based) at which
/// each screenshot was taken and the frame after which the run ended.
struct Outcome {
  std::vector<std::pair<std::string, std::uint64_t>> shots;
  // Stays 0 when the automation never asked to stop within the frame limit.
  std::uint64_t endedAfter = 0;
};

Outcome Drive(app::AutomationOptions options, float dt, int maxFrames = 1000) {
  engine::Scene scene;
  scene.Begin();
  app::Automation automation(std::move(options));
  Outcome run;
  for (int i = 0; i < maxFrames; ++i) {
    // Scripted events must go in before the step that is to see them, and screenshots are asked
    // for after it, once the frame's time has been added.
    automation.BeforeStep(scene, dt);
    scene.Step(dt);
    const bool more = automation.AfterFrame(scene, [&](const app::ScreenshotRequest& s) {
      run.shots.emplace_back(s.file.string(), scene.FrameCount());
      return true;
    });
    if (!more) {
      run.endedAfter = scene.FrameCount();
      break;
    }
  }
  return run;
}

TEST(Automation, ScreenshotsAfterTheFrameThatReachesTheirTime) {
  app::AutomationOptions o;
  // Listed out of time order on purpose: the shots must come back sorted by time.
  o.screenshots = {{"late.png", 1.0}, {"early.png", 0.5}, {"first.png", 0.0}};
  const Outcome run = Drive(o, 0.1f);
  ASSERT_EQ(run.shots.size(), 3u);
  // A time of 0.0 is already due at the start, but a shot needs a finished frame, so it falls on
  // frame 1.
  EXPECT_EQ(run.shots[0], (std::pair<std::string, std::uint64_t>{"first.png", 1}));
  EXPECT_EQ(run.shots[1], (std::pair<std::string, std::uint64_t>{"early.png", 5})) << "five frames of 0.1 s";
  EXPECT_EQ(run.shots[2], (std::pair<std::string, std::uint64_t>{"late.png", 10}));
  EXPECT_EQ(run.endedAfter, 10u) << "without --quit-after the run ends with the last screenshot";
}

TEST(Automation, QuitAfterWinsOverScreenshots) {
  struct Case {
    std::vector<app::ScreenshotRequest> shots;
    std::optional<double> quitAfter;
    std::uint64_t endedAfter;
    std::size_t taken;
  };
  // At 0.1 s a frame, quitting at 0.3 ends after frame 3. A shot at 0.2 is taken on the way and
  // does not end the run before 0.6, one at 2.0 is never reached, and quitting at 0.0 still runs
  // one frame.
  for (const Case& c : std::vector<Case>{{{}, 0.3, 3, 0},
                                         {{{"a.png", 0.2}}, 0.6, 6, 1},
                                         {{{"a.png", 2.0}}, 0.6, 6, 0},
                                         {{}, 0.0, 1, 0}}) {
    app::AutomationOptions o;
    o.screenshots = c.shots;
    o.quitAfter = c.quitAfter;
    const Outcome run = Drive(o, 0.1f);
    EXPECT_EQ(run.endedAfter, c.endedAfter) << *c.quitAfter;
    EXPECT_EQ(run.shots.size(), c.taken) << *c.quitAfter;
  }
  EXPECT_EQ(Drive({}, 0.1f, 50).endedAfter, 0u) << "no stop given: the window decides";
}

TEST(Automation, ScriptedEventsArriveInTheFrameThatStartsAtTheirTime) {
  app::AutomationOptions o;
  // The up is listed before the down, so the press and release come out right only if events are
  // ordered by time.
  o.script = {{0.25, {Kind::Up, {5, 6}}}, {0.2, {Kind::Down, {5, 6}}}};
  engine::Scene scene;
  scene.Begin();
  app::Automation automation(std::move(o));
  EXPECT_TRUE(automation.Scripted());
  std::vector<std::uint64_t> pressed, released;
  for (int i = 0; i < 10; ++i) {
    automation.BeforeStep(scene, 0.1f);
    scene.Step(0.1f);
    // Both flags are read after every step, so the exact vectors below also show that neither
    // event is repeated in a later frame.
    if (scene.GetPointer().PressedThisFrame()) pressed.push_back(scene.FrameCount());
    if (scene.GetPointer().ReleasedThisFrame()) released.push_back(scene.FrameCount());
  }
  // Frame 3 starts at 0.2 s; the up at 0.25 s is within half a frame of it too.
  EXPECT_EQ(pressed, std::vector<std::uint64_t>{3});
  // Half a frame past 0.2 s is 0.25 s, right on the edge, so a change in the comparison or the
  // rounding can move this release to frame 4.
  EXPECT_EQ(released, std::vector<std::uint64_t>{3});
  EXPECT_EQ(scene.GetPointer().Position(), glm::vec2(5, 6));
}

TEST(Automation, AFailedCaptureIsReported) {
  app::AutomationOptions o;
  o.screenshots = {{"x.png", 0.0}};
  engine::Scene scene;
  scene.Begin();
  app::Automation automation(std::move(o));
  scene.Step(0.1f);
  EXPECT_FALSE(automation.AfterFrame(scene, [](const app::ScreenshotRequest&) { return false; }));
  // A run also ends after its last successful screenshot, so the false above does not prove a
  // failure; this flag tells the two apart.
  EXPECT_TRUE(automation.Failed());
}

}  // namespace
