/*
 * Runs tweens on a scene stepped by hand with fixed frame times and checks the values they leave,
 * their callbacks and when they end. The Do functions start a tween that the scene's Step
 * advances, and chained setters change its delay, ease, loops, link and callback before the next
 * frame. Ends are compared exactly, so a tween must land on its target and not merely close to it.
 * The cases of a test often share one transform, so each sets its start value again and lets its
 * tween finish or kills it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"

namespace {

using engine::Ease;
using engine::LoopType;

// The scene is begun before any test body runs. The object and its transform are references into
// the scene, so scene must be declared first: members are initialized in that order.
class Tweens : public ::testing::Test {
 protected:
  Tweens() : object(scene.CreateObject("Box")), t(object.GetTransform()) { scene.Begin(); }

  // With the default step, ten frames make one second.
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) scene.Step(dt);
  }
  float X() const { return t.LocalPosition().x; }

  engine::Scene scene;
  engine::WorldObject& object;
  engine::Transform& t;
};

TEST_F(Tweens, StartValueIsReadWhenTheDelayHasPassed) {
  // Three frames reach 0.3 s, inside the delay, and the start is then moved to 4. Two more end the
  // delay, five cover half the way, 4 + 6 * 0.5 = 7, and the last five reach 10. A start read at
  // creation would give 5 halfway.
  engine::DoLocalMoveAxis(t, 0, 10.0f, 1.0f).SetDelay(0.5f).SetEase(Ease::Linear);
  Frames(3);
  EXPECT_EQ(X(), 0.0f) << "nothing moves during the delay";
  t.SetLocalPosition({4.0f, 0.0f, 0.0f});
  Frames(2);
  EXPECT_FLOAT_EQ(X(), 4.0f);
  Frames(5);
  EXPECT_FLOAT_EQ(X(), 7.0f);
  Frames(5);
  EXPECT_EQ(X(), 10.0f);
}

TEST_F(Tweens, DefaultEaseIsOutQuad) {
  engine::Tween& tween = engine::DoLocalMoveAxis(t, 0, 1.0f, 1.0f);
  EXPECT_EQ(tween.GetEase(), Ease::OutQuad);
  Frames(5);
  // Half the time with OutQuad gives 1 - (1 - 0.5)² = 0.75.
  EXPECT_NEAR(X(), 0.75f, 1e-5f);
}

TEST_F(Tweens, EndValueIsExactAtCompletion) {
  // frames times dt reaches the duration or passes it slightly, as 17 * 0.03 = 0.51 does for 0.5,
  // so the tween completes within the frames given.
  struct Case {
    float from, to;
    float duration, dt;
    int frames;
    Ease ease;
  };
  // Pairs whose float difference does not add back exactly onto the start.
  const Case cases[] = {
      {-5.0f, -1.6f, 1.0f, 0.1f, 10, Ease::OutQuad},
      {0.1f, 0.7f, 0.3f, 0.02f, 15, Ease::Linear},
      {-5.0f, -1.9f, 0.5f, 0.03f, 17, Ease::OutBack},
      {1e-3f, 123.456f, 1.0f, 1.0f / 60.0f, 60, Ease::OutBounce},
  };
  using Kind = std::function<engine::Tween&(engine::Transform&, float to, float duration)>;
  // The lambdas spell out Tween& as their return type, since a deduced one would drop the
  // reference and return a copy, and the setters chained on it would miss the running tween.
  const std::pair<const char*, Kind> kinds[] = {
      {"DoMove",
       [](engine::Transform& x, float to, float d) -> engine::Tween& { return engine::DoMove(x, glm::vec3(to), d); }},
      {"DoLocalMove",
       [](engine::Transform& x, float to, float d) -> engine::Tween& {
         return engine::DoLocalMove(x, glm::vec3(to), d);
       }},
      {"DoLocalMoveAxis",
       [](engine::Transform& x, float to, float d) -> engine::Tween& { return engine::DoLocalMoveAxis(x, 0, to, d); }},
      {"DoScale", [](engine::Transform& x, float to, float d) -> engine::Tween& { return engine::DoScale(x, to, d); }},
  };
  for (const Case& c : cases) {
    for (const auto& [name, kind] : kinds) {
      SCOPED_TRACE(::testing::Message() << name << " " << c.from << " -> " << c.to);
      // Position and scale both start at from, so the same checks serve each kind.
      t.SetLocalPosition(glm::vec3(c.from));
      t.SetLocalScale(glm::vec3(c.from));
      int done = 0;
      kind(t, c.to, c.duration).SetEase(c.ease).OnComplete([&] { ++done; });
      Frames(c.frames, c.dt);
      // The value says nothing about completion unless the tween is done, so the test stops here
      // otherwise.
      ASSERT_EQ(done, 1);
      const glm::vec3 v = std::string_view(name) == "DoScale" ? t.LocalScale() : t.LocalPosition();
      EXPECT_EQ(v.x, c.to);
      // An axis move leaves y at its start, while the other kinds bring all three components to
      // the end.
      EXPECT_EQ(v.y, std::string_view(name) == "DoLocalMoveAxis" ? c.from : c.to);
    }
    SCOPED_TRACE(::testing::Message() << "DoFloat " << c.from << " -> " << c.to);
    float value = c.from;
    // The address of value is the tween's target, and it belongs to no object. Getter and setter
    // capture the local by reference, which is fine as the tween ends within the frames below.
    engine::DoFloat(
        scene.Tweens(), &value, nullptr, [&] { return value; }, [&](float v) { value = v; }, c.to, c.duration)
        .SetEase(c.ease);
    Frames(c.frames, c.dt);
    EXPECT_EQ(value, c.to);
  }
}

TEST_F(Tweens, CompletionCallbackRunsOnceAfterTheLastLoop) {
  struct Case {
    int loops;
    LoopType type;
    float duration, dt;
    int frames;  // frames until the callback
    float last;  // the value it leaves
  };
  const Case cases[] = {
      {1, LoopType::Restart, 1.0f, 0.1f, 10, 1.0f}, {1, LoopType::Restart, 1.0f, 0.02f, 50, 1.0f},
      {3, LoopType::Restart, 0.5f, 0.1f, 15, 1.0f}, {2, LoopType::Yoyo, 0.5f, 0.1f, 10, 0.0f},
      {3, LoopType::Yoyo, 0.5f, 0.1f, 15, 1.0f},    {2, LoopType::Yoyo, 0.2f, 0.02f, 20, 0.0f},
  };
  // frames is loops * duration / dt: 3 loops of 0.5 s at 0.1 s make 15. A yoyo with an even number
  // of loops ends back at 0, with an odd number at 1. The short steps add up many rounded times
  // and still must not need a frame more.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart") << " loops of "
                                      << c.duration << " s at dt " << c.dt);
    t.SetLocalPosition(glm::vec3(0.0f));
    int done = 0;
    engine::DoLocalMoveAxis(t, 0, 1.0f, c.duration).SetLoops(c.loops, c.type).OnComplete([&] { ++done; });
    // Stops one frame early to show that the callback does not come too soon, nor after an earlier
    // loop.
    Frames(c.frames - 1, c.dt);
    EXPECT_EQ(done, 0);
    Frames(1, c.dt);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(X(), c.last);
    Frames(10, c.dt);
    EXPECT_EQ(done, 1);
    // A finished tween no longer counts, so the next case starts with none running.
    EXPECT_EQ(scene.Tweens().Count(), 0u);
  }
}

TEST_F(Tweens, LoopsRestartFromTheStartOrPlayEverySecondLoopBackwards) {
  struct Case {
    LoopType type;
    std::vector<float> values;  // after each frame of 0.25 s, two loops of 1 s
  };
  // The fourth frame falls exactly on the end of the first loop: Restart already shows the new
  // start, 0, while Yoyo shows 1. The last frame has no loop after it, so Restart stays at 1.
  // Steps of 0.25 are exact in floating point, which keeps these boundaries sharp.
  const Case cases[] = {
      {LoopType::Restart, {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {LoopType::Yoyo, {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type == LoopType::Yoyo ? "yoyo" : "restart");
    t.SetLocalPosition(glm::vec3(0.0f));
    engine::DoLocalMoveAxis(t, 0, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2, c.type);
    for (float expected : c.values) {
      Frames(1, 0.25f);
      EXPECT_FLOAT_EQ(X(), expected);
    }
  }
}

TEST_F(Tweens, EndlessLoopsKeepGoing) {
  int done = 0;
  // A loop count of -1 never ends. The id is kept to ask about the tween later.
  const engine::TweenId id = engine::DoLocalMoveAxis(t, 0, 1.0f, 0.5f)
                                 .SetEase(Ease::Linear)
                                 .SetLoops(-1, LoopType::Yoyo)
                                 .OnComplete([&] { ++done; })
                                 .Id();
  // Each starts at the opposite extreme, so both checks pass only if the value really travelled.
  // The 200 frames make 10 s, or 20 loops.
  float lowest = 1.0f, highest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    Frames(1, 0.05f);
    lowest = std::min(lowest, X());
    highest = std::max(highest, X());
  }
  EXPECT_TRUE(scene.Tweens().IsActive(id));
  EXPECT_EQ(done, 0);
  EXPECT_LT(lowest, 0.1f);
  EXPECT_GT(highest, 0.9f);
}

TEST_F(Tweens, KillingNeverRunsCallbacks) {
  using Kill = std::function<void(engine::Scene&, engine::Transform&, engine::TweenId)>;
  // Three ways to name the same tween: by its transform, by the object that owns it, and by its
  // id.
  const std::pair<const char*, Kill> kills[] = {
      {"KillTweens(transform)", [](engine::Scene&, engine::Transform& x, engine::TweenId) { engine::KillTweens(x); }},
      {"KillTweens(object)",
       [](engine::Scene&, engine::Transform& x, engine::TweenId) { engine::KillTweens(x.Object()); }},
      {"Kill(id)", [](engine::Scene& s, engine::Transform&, engine::TweenId id) { s.Tweens().Kill(id); }},
  };
  for (const auto& [name, kill] : kills) {
    SCOPED_TRACE(name);
    t.SetLocalPosition(glm::vec3(0.0f));
    int done = 0;
    const engine::TweenId id = engine::DoLocalMoveAxis(t, 0, 1.0f, 1.0f).OnComplete([&] { ++done; }).Id();
    Frames(3);
    EXPECT_TRUE(engine::IsTweening(t));
    kill(scene, t, id);
    EXPECT_FALSE(engine::IsTweening(t));
    const float stoppedAt = X();
    // Together with the first three frames this goes past the duration of 1 s, so a tween still
    // alive would have moved and completed.
    Frames(12);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(X(), stoppedAt);
  }
}

TEST_F(Tweens, DestroyedObjectEndsItsTweensWithoutCallbacks) {
  int done = 0;
  float value = 0.0f;
  engine::WorldObject& other = scene.CreateObject("Other");
  engine::DoMove(t, glm::vec3(1.0f), 1.0f).OnComplete([&] { ++done; });
  // Here the object is passed as the owner, so destroying it has to end a tween whose target is a
  // plain float.
  engine::DoFloat(
      scene.Tweens(), &value, &object, [&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f)
      .OnComplete([&] { ++done; });
  // Linked: a free value whose tween ends with an object it does not belong to.
  engine::DoFloat(
      scene.Tweens(), &value, nullptr, [&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f)
      .SetLink(other)
      .OnComplete([&] { ++done; });
  // All three are still under way after 0.3 s, so what ends them is the destruction and not their
  // duration.
  Frames(3);
  scene.Destroy(object);
  scene.Destroy(other);
  Frames(12);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(scene.Tweens().Count(), 0u);
}

TEST_F(Tweens, TweensKeepRunningOnInactiveObjects) {
  int done = 0;
  engine::DoLocalMoveAxis(t, 0, 2.0f, 1.0f).OnComplete([&] { ++done; });
  // Deactivated before the first frame, so the whole run takes place on an inactive object.
  object.SetActive(false);
  Frames(10);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(X(), 2.0f);
}

TEST_F(Tweens, TweenStartedFromACompletionCallbackBeginsInThatFrame) {
  int secondDone = 0;
  // The second tween starts at the end of the fifth frame with x at 1. One frame later it is a
  // fifth of the way to 3, 1 + 2 * 0.2 = 1.4; a start delayed by a frame would still show 1.
  engine::DoLocalMoveAxis(t, 0, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
    engine::DoLocalMoveAxis(t, 0, 3.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++secondDone; });
  });
  Frames(5);
  EXPECT_EQ(X(), 1.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 1.4f);
  Frames(4);
  EXPECT_EQ(secondDone, 1);
  EXPECT_EQ(X(), 3.0f);
}

TEST_F(Tweens, AFinishedTweenLeavesNothingToTheNextOne) {
  // Finished tweens are reused: the next one must start from the defaults, with no callback,
  // link or value of the last.
  int done = 0;
  engine::WorldObject& other = scene.CreateObject("Other");
  // Changes each setting from its default, so anything carried over would show. It lasts 0.1 + 2 *
  // 0.2 = 0.5 s, well inside the eight frames.
  const engine::TweenId first = engine::DoLocalMoveAxis(t, 0, 5.0f, 0.2f)
                                    .SetDelay(0.1f)
                                    .SetEase(Ease::Linear)
                                    .SetLoops(2, LoopType::Yoyo)
                                    .SetLink(other)
                                    .OnComplete([&] { ++done; })
                                    .Id();
  Frames(8);
  ASSERT_EQ(done, 1);
  ASSERT_EQ(scene.Tweens().Count(), 0u);

  engine::Tween& next = engine::DoLocalMoveAxis(t, 1, 2.0f, 0.5f);
  // Ids are not reused with the tween, so an id kept from the old one cannot name the new one.
  EXPECT_NE(next.Id(), first);
  EXPECT_EQ(next.Delay(), 0.0f);
  EXPECT_EQ(next.GetEase(), Ease::OutQuad);
  EXPECT_EQ(next.Loops(), 1);
  EXPECT_EQ(next.GetLoopType(), LoopType::Restart);
  // The finished tween was linked to this object; if the link had stayed, destroying it would end
  // the next tween before y reaches 2.
  scene.Destroy(other);
  Frames(6);
  EXPECT_EQ(done, 1) << "the last tween's callback ran again";
  EXPECT_EQ(t.LocalPosition().y, 2.0f) << "the next tween ended with the last one's link";
  // The yoyo came back to 0, and the next tween runs on y, so x must not move again.
  EXPECT_EQ(X(), 0.0f);
}

TEST_F(Tweens, DoLocalMoveAxisMovesOnlyThatAxis) {
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    const glm::vec3 start(1.0f, 2.0f, 3.0f);
    t.SetLocalPosition(start);
    engine::DoLocalMoveAxis(t, axis, 9.0f, 1.0f);
    Frames(4);
    glm::vec3 expected = start;
    // Takes over the moving component as it is, so halfway through only the two other axes are
    // really compared.
    expected[axis] = t.LocalPosition()[axis];
    EXPECT_EQ(t.LocalPosition(), expected);
    Frames(6);
    expected[axis] = 9.0f;
    EXPECT_EQ(t.LocalPosition(), expected);
  }
}

TEST_F(Tweens, DoRotateTurnsTheShortWay) {
  struct Case {
    float fromYaw, toYaw, midYaw;
  };
  // From 350 to 10 the short way is 20 degrees through 0, whereas a plain interpolation of the
  // numbers would be at 180 halfway. 170 to -170 likewise passes through 180 and not 0.
  const Case cases[] = {{350.0f, 10.0f, 0.0f}, {10.0f, 350.0f, 0.0f}, {0.0f, 90.0f, 45.0f}, {170.0f, -170.0f, 180.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fromYaw << " -> " << c.toYaw);
    t.SetEulerAngles({0.0f, c.fromYaw, 0.0f});
    engine::DoRotate(t, {0.0f, c.toYaw, 0.0f}, 1.0f).SetEase(Ease::Linear);
    Frames(5);
    // Compares directions and not angles, because one direction can be written as several angles,
    // such as 0 and 360.
    const glm::vec3 mid = engine::EulerToQuat({0.0f, c.midYaw, 0.0f}) * glm::vec3(0, 0, 1);
    EXPECT_LT(glm::length(t.Forward() - mid), 1e-4f);
    Frames(5);
    const glm::vec3 end = engine::EulerToQuat({0.0f, c.toYaw, 0.0f}) * glm::vec3(0, 0, 1);
    EXPECT_LT(glm::length(t.Forward() - end), 1e-5f);
  }
}

TEST_F(Tweens, DoJumpMovesLinearlyOverTheGroundUnderArcsOfItsHeight) {
  struct Case {
    int jumps;
    int frame;  // of ten
    glm::vec3 expected;
  };
  // With two jumps, frame 3 is 0.3 of the way and 0.6 into the first arc: x is 4 * 0.3 = 1.2, and
  // the arc of height 2 adds 2 * 4 * 0.6 * 0.4 = 1.92 to the ground at 1. No ease is set, so the
  // linear pace is DoJump's own.
  const Case cases[] = {
      {1, 5, {2.0f, 3.0f, 0.0f}},   // the peak, halfway over
      {1, 10, {4.0f, 1.0f, 0.0f}},  // landed exactly on the end
      {2, 5, {2.0f, 1.0f, 0.0f}},   // between two arcs
      {2, 3, {1.2f, 1.0f + 2.0f * 4.0f * 0.6f * 0.4f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.jumps << " jumps, frame " << c.frame);
    t.SetPosition({0.0f, 1.0f, 0.0f});
    engine::DoJump(t, {4.0f, 1.0f, 0.0f}, 2.0f, c.jumps, 1.0f);
    Frames(c.frame);
    EXPECT_LT(glm::length(t.Position() - c.expected), 1e-5f) << t.Position().x << ", " << t.Position().y;
    // Most cases stop midway; an unfinished jump would go on moving the transform during the next
    // case.
    engine::KillTweens(t);
  }
}

TEST_F(Tweens, DoPathPassesItsWaypointsAtAnEvenPaceAndEndsOnTheLast) {
  const std::vector<glm::vec3> waypoints = {{2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  t.SetPosition({0.0f, 0.0f, 0.0f});
  // The transform's position at the start is the path's beginning and is not among the waypoints.
  engine::DoPath(t, waypoints, 1.0f).SetEase(Ease::Linear);
  std::vector<float> nearest(waypoints.size(), std::numeric_limits<float>::max());
  std::vector<float> steps;
  glm::vec3 previous = t.Position();
  for (int i = 0; i < 100; ++i) {
    Frames(1, 0.01f);
    for (std::size_t k = 0; k < waypoints.size(); ++k) {
      nearest[k] = std::min(nearest[k], glm::length(t.Position() - waypoints[k]));
    }
    steps.push_back(glm::length(t.Position() - previous));
    previous = t.Position();
  }
  // The path is at least 6 long, so a frame covers a little over 0.06; the nearest sample lies
  // within about half of that from a waypoint.
  for (float d : nearest) EXPECT_LT(d, 0.05f);
  EXPECT_EQ(t.Position(), waypoints.back());
  const auto [slowest, fastest] = std::minmax_element(steps.begin(), steps.end());
  // The steps are chords, a little shorter in bends than on straight parts, so slowest and fastest
  // may differ somewhat.
  EXPECT_LT(*fastest / *slowest, 1.15f) << "constant speed along the length";
}

TEST_F(Tweens, EachPathFollowsItsOwnPointsWhenBuffersAreReused) {
  // The second path takes the first one's buffers; a third runs beside it with buffers of its own.
  engine::WorldObject& otherObject = scene.CreateObject("Other");
  engine::Transform& other = otherObject.GetTransform();
  engine::DoPath(t, {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 3}}, 0.5f);
  // One frame more than the 0.5 s need, so the first path has ended before the next one starts.
  Frames(6);
  ASSERT_EQ(t.Position(), glm::vec3(0, 0, 3));

  // Each path's first point lies halfway along it: t goes from (0, 0, 3) up in two stretches of 2,
  // and other from the origin in two of 4. So after five of ten frames both are at their first
  // point, and mixed-up points would put one of them elsewhere.
  const std::vector<glm::vec3> near = {{0, 2, 3}, {0, 4, 3}};
  const std::vector<glm::vec3> far = {{4, 0, 0}, {8, 0, 0}};
  engine::DoPath(t, near, 1.0f).SetEase(Ease::Linear);
  engine::DoPath(other, far, 1.0f).SetEase(Ease::Linear);
  Frames(5);
  EXPECT_LT(glm::length(t.Position() - near[0]), 0.05f);
  EXPECT_LT(glm::length(other.Position() - far[0]), 0.05f);
  Frames(5);
  EXPECT_EQ(t.Position(), near.back());
  EXPECT_EQ(other.Position(), far.back());
}

TEST_F(Tweens, DoFloatDrivesAValueThroughItsSetterAndKillsByTarget) {
  float trailTime = 0.5f;
  // Only its address matters: it identifies the tween for IsTweening and Kill, while the value
  // itself is reached through the getter and setter.
  const int key = 0;
  engine::DoFloat(
      scene.Tweens(), &key, nullptr, [&] { return trailTime; }, [&](float v) { trailTime = v; }, 1.5f, 1.0f)
      .SetEase(Ease::Linear);
  Frames(5);
  EXPECT_FLOAT_EQ(trailTime, 1.0f);
  EXPECT_TRUE(scene.Tweens().IsTweening(&key));
  // Kill leaves the value where it was, halfway from 0.5 to 1.5, and does not jump to the end.
  scene.Tweens().Kill(&key);
  Frames(5);
  EXPECT_FLOAT_EQ(trailTime, 1.0f);
}

}  // namespace
