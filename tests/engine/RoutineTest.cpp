/*
 * Checks the routines and delayed calls that a component starts and a scene resumes as it is
 * stepped. The tests hand coroutines and callbacks pointers or references to their own locals,
 * step the scene with chosen frame times, then read the counters and logs back. A routine runs up
 * to its first wait inside StartRoutine, so step counts include one made before any frame passes.
 * Several tests also check that ended routines leave no entry in the scene's count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/routine/Routine.h"

namespace {

using engine::NextFrame;
using engine::Routine;
using engine::RoutineId;
using engine::WaitSeconds;
using ::testing::ElementsAre;

struct Host : engine::Component {};

class Routines : public ::testing::Test {
 protected:
  Routines() : object(scene.CreateObject("Host")), host(object.AddComponent<Host>()) {
    scene.Begin();
    scene.Step(0.1f);
  }

  engine::Scene scene;
  engine::WorldObject& object;
  Host& host;
};

// The coroutine keeps a copy of the pointer, not of the log, so the log must outlive the routine.
Routine ThreeSteps(std::vector<std::string>* log) {
  log->push_back("first");
  co_await NextFrame();
  log->push_back("second");
  co_await NextFrame();
  log->push_back("third");
}

TEST_F(Routines, FirstStepsRunAtOnceAndEachNextFrameResumesOneFrameLater) {
  std::vector<std::string> log;
  const RoutineId id = host.StartRoutine(ThreeSteps(&log));
  EXPECT_THAT(log, ElementsAre("first"));
  EXPECT_TRUE(scene.Routines().IsRunning(id));

  scene.Step(0.1f);
  EXPECT_THAT(log, ElementsAre("first", "second"));
  scene.Step(0.1f);
  EXPECT_THAT(log, ElementsAre("first", "second", "third"));
  EXPECT_FALSE(scene.Routines().IsRunning(id));
  EXPECT_EQ(scene.Routines().RoutineCount(), 0u);
}

// Leaves `resumedAt` untouched until the wait is over, so a caller that sets it to 0 can tell "not
// yet" from a frame number.
Routine MarkAfter(engine::Scene* scene, double seconds, std::uint64_t* resumedAt) {
  co_await WaitSeconds(seconds);
  *resumedAt = scene->FrameCount();
}

struct WaitCase {
  float dt;
  float seconds;
  std::uint64_t framesLater;
};

TEST_F(Routines, WaitSecondsResumesInTheFirstFrameWhoseSummedTimeReachesIt) {
  const WaitCase cases[] = {
      {0.1f, 0.5f, 5},   {0.1f, 0.3f, 3},          {0.02f, 0.5f, 25}, {0.02f, 1.0f, 50},
      {0.03f, 0.5f, 17},  // 0.48 falls short, 0.51 reaches it
      {0.07f, 0.2f, 3},  {1.0f / 60.0f, 1.0f, 60}, {0.25f, 0.25f, 1}, {0.1f, 0.0f, 1},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dt " << c.dt << ", wait " << c.seconds);
    std::uint64_t resumedAt = 0;
    // The cases share one scene whose frame count keeps growing, so each one measures from its own
    // start.
    const std::uint64_t began = scene.FrameCount();
    host.StartRoutine(MarkAfter(&scene, c.seconds, &resumedAt));
    // Runs one frame fewer than expected, so the check below catches an early resume and the last
    // Step a late one. For 0.1 and 0.5 that is four frames, then the fifth. A wait of 0 runs none
    // here and still needs one frame to resume.
    for (std::uint64_t i = 0; i + 1 < c.framesLater; ++i) scene.Step(c.dt);
    EXPECT_EQ(resumedAt, 0u) << "resumed early";
    scene.Step(c.dt);
    EXPECT_EQ(resumedAt, began + c.framesLater);
  }
}

Routine WaitInsideAFrame(engine::Scene* scene, std::uint64_t* resumedAt) {
  co_await NextFrame();
  // This wait begins inside the resume phase: that frame's time does not count towards it.
  co_await WaitSeconds(0.2);
  *resumedAt = scene->FrameCount();
}

TEST_F(Routines, WaitThatBeginsDuringAFrameCountsOnlyLaterFrames) {
  std::uint64_t resumedAt = 0;
  const std::uint64_t began = scene.FrameCount();
  host.StartRoutine(WaitInsideAFrame(&scene, &resumedAt));
  // Frame 1 resumes NextFrame and begins the wait, then frames 2 and 3 add 0.1 each and reach 0.2.
  // Had frame 1 counted as well, the routine would resume at began + 2.
  for (int i = 0; i < 3; ++i) scene.Step(0.1f);
  EXPECT_EQ(resumedAt, began + 3);
}

/// Counts its steps, one a frame, calling `onStep` with the step number inside each.
Routine Ticker(int* steps, std::function<void(int)> onStep) {
  // The loop has no exit, so a Ticker ends only when it is stopped or its object is deactivated or
  // destroyed.
  for (int i = 1;; ++i) {
    ++*steps;
    // Passing nullptr makes an empty std::function, and calling that would throw.
    if (onStep) onStep(i);
    co_await NextFrame();
  }
}

struct EndCase {
  const char* name;
  bool fromInside;  // the routine ends itself in its second step; otherwise the test does after it
  std::function<void(engine::Scene&, Host&, RoutineId)> end;
};

TEST_F(Routines, RoutineEndsWithoutRunningFurther) {
  const EndCase cases[] = {
      {"object deactivated", false, [](engine::Scene&, Host& h, RoutineId) { h.Object().SetActive(false); }},
      {"object destroyed", false, [](engine::Scene& s, Host& h, RoutineId) { s.Destroy(h.Object()); }},
      {"stopped by id", false, [](engine::Scene&, Host& h, RoutineId id) { h.StopRoutine(id); }},
      {"all stopped", false, [](engine::Scene&, Host& h, RoutineId) { h.StopAllRoutines(); }},
      {"deactivates its own object", true, [](engine::Scene&, Host& h, RoutineId) { h.Object().SetActive(false); }},
      {"destroys its own object", true, [](engine::Scene& s, Host& h, RoutineId) { s.Destroy(h.Object()); }},
      {"stops itself", true, [](engine::Scene&, Host& h, RoutineId id) { h.StopRoutine(id); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own scene, since some of them destroy the host.
    engine::Scene s;
    Host& h = s.CreateObject("Host").AddComponent<Host>();
    s.Begin();
    int steps = 0;
    // Declared before the call because the lambda captures it by reference. The first step runs
    // inside StartRoutine, before the id is assigned, so the cases that end from inside wait for
    // step 2.
    RoutineId id = 0;
    id = h.StartRoutine(Ticker(&steps, [&](int step) {
      if (c.fromInside && step == 2) c.end(s, h, id);
    }));
    s.Step(0.1f);
    // One step at the start and one in the frame. A routine that ends itself also reaches 2,
    // because Ticker counts before it calls `onStep`.
    ASSERT_EQ(steps, 2);
    if (!c.fromInside) c.end(s, h, id);

    for (int i = 0; i < 3; ++i) s.Step(0.1f);
    // After a destroy case `h` no longer refers to a live component, so the lookup by name guards
    // it. In the other cases the object is switched on again to show that this does not revive an
    // ended routine.
    if (s.Find("Host") != nullptr) h.Object().SetActive(true);
    for (int i = 0; i < 3; ++i) s.Step(0.1f);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(s.Routines().IsRunning(id));
    EXPECT_EQ(s.Routines().RoutineCount(), 0u);
  }
}

TEST_F(Routines, StopRoutineEndsOnlyThatRoutine) {
  int stopped = 0, kept = 0;
  const RoutineId first = host.StartRoutine(Ticker(&stopped, nullptr));
  host.StartRoutine(Ticker(&kept, nullptr));
  host.StopRoutine(first);
  scene.Step(0.1f);
  scene.Step(0.1f);
  // The stopped one made only its step at the start; the other made that one and one in each of
  // the two frames.
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(kept, 3);
}

/// A routine with a frame of some size: it keeps `value` in a local array across its waits.
template <std::size_t N>
Routine Keeper(int value, int frames, std::vector<int>* out) {
  // The array is used on both sides of the waits, so it has to live in the coroutine frame, and N
  // thereby sets how large that frame is.
  int kept[N];
  for (int& k : kept) k = value;
  for (int i = 0; i < frames; ++i) co_await NextFrame();
  int sum = 0;
  for (int k : kept) sum += k;
  // The mean equals `value` when every element still holds it; an element overwritten by another
  // routine would normally shift it.
  out->push_back(sum / static_cast<int>(N));
}

TEST_F(Routines, RoutinesStartedOverEndedOnesKeepTheirOwnState) {
  // Ended routines' frames and entries serve later ones: round after round, each routine alive
  // beside the others must read back only what it wrote.
  for (int round = 0; round < 3; ++round) {
    std::vector<int> out;
    std::vector<int> expected;
    // Three frame sizes are mixed with waits of 1 to 4 frames, so routines end at different times
    // while others are still alive. Five steps outlast the longest wait. Values differ between
    // rounds, so leftovers from an earlier round would show.
    for (int i = 0; i < 12; ++i) {
      const int value = round * 100 + i;
      if (i % 3 == 0) host.StartRoutine(Keeper<4>(value, 1 + i % 4, &out));
      if (i % 3 == 1) host.StartRoutine(Keeper<40>(value, 1 + i % 4, &out));
      if (i % 3 == 2) host.StartRoutine(Keeper<400>(value, 1 + i % 4, &out));
      expected.push_back(value);
    }
    for (int f = 0; f < 5; ++f) scene.Step(0.1f);
    // Routines finish in order of their waits, not of their start: 0, 4 and 8 come before 1.
    // `expected` is already ascending.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, expected) << "round " << round;
    EXPECT_EQ(scene.Routines().RoutineCount(), 0u);
  }
}

TEST_F(Routines, InactiveObjectStartsNoRoutine) {
  object.SetActive(false);
  int steps = 0;
  // An id of 0 means that nothing was started, and the step count shows that not even the part
  // before the first wait ran.
  EXPECT_EQ(host.StartRoutine(Ticker(&steps, nullptr)), 0u);
  EXPECT_EQ(steps, 0);
}

TEST_F(Routines, DelayedCallRunsOnceAfterItsDelay) {
  int calls = 0;
  host.Invoke("Ping", 0.3f, [&] { ++calls; });
  EXPECT_TRUE(host.IsInvoking("Ping"));
  scene.Step(0.1f);
  scene.Step(0.1f);
  EXPECT_EQ(calls, 0);
  scene.Step(0.1f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(host.IsInvoking("Ping"));
  // Runs well past another 0.3 seconds, so a call that repeated would be counted twice.
  for (int i = 0; i < 5; ++i) scene.Step(0.1f);
  EXPECT_EQ(calls, 1);
}

TEST_F(Routines, CancelInvokeDropsOnlyCallsOfThatName) {
  int cancelled = 0, kept = 0;
  host.Invoke("Cancelled", 0.2f, [&] { ++cancelled; });
  host.Invoke("Kept", 0.2f, [&] { ++kept; });
  host.CancelInvoke("Cancelled");
  EXPECT_FALSE(host.IsInvoking("Cancelled"));
  for (int i = 0; i < 4; ++i) scene.Step(0.1f);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(kept, 1);
}

TEST_F(Routines, DelayedCallSurvivesDeactivationButEndsWithItsObject) {
  int afterDeactivation = 0, afterDestruction = 0;
  Host& other = scene.CreateObject("Other").AddComponent<Host>();
  host.Invoke("Call", 0.2f, [&] { ++afterDeactivation; });
  other.Invoke("Call", 0.2f, [&] { ++afterDestruction; });
  // Deactivation ends a routine but leaves a delayed call pending, so the first call still fires
  // after 0.2 seconds. Destroying the other object drops its call.
  object.SetActive(false);
  scene.Destroy(other.Object());
  for (int i = 0; i < 4; ++i) scene.Step(0.1f);
  EXPECT_EQ(afterDeactivation, 1);
  EXPECT_EQ(afterDestruction, 0);
  // Both entries are gone, the one that fired and the one dropped with its object.
  EXPECT_EQ(scene.Routines().InvokeCount(), 0u);
}

}  // namespace
