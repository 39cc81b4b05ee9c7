/*
 * Exercises the small helpers for vectors, transforms, colours, lists, event dispatch and
 * explosion impulses, comparing results with hand-worked numbers or a second computation. Near and
 * SameRotation carry the comparisons that need a tolerance; where the arithmetic is exact, plain
 * equality is used. Tests that need objects build them in a fixture's own scene, and the event
 * tests share one log that Take empties, so each expectation sees only the calls made since the
 * previous one. Random tests pass in a seeded source, which makes every run repeat the same draws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/util/ColorCreator.h"
#include "game/util/ColorExtension.h"
#include "game/util/EventSender.h"
#include "game/util/ListExtension.h"
#include "game/util/Rigidbody2DExtension.h"
#include "game/util/TransformExtension.h"
#include "game/util/Vector3Extension.h"
#include "game/util/VectorCreator.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using game::ColorCreator;
using game::ColorExtension;
using game::EventSender;
using game::ListExtension;
using game::Rigidbody2DExtension;
using game::TransformExtension;
using game::Vector3Extension;
using game::VectorCreator;

::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  // A NaN in either vector makes this comparison false, so a broken computation lands in the
  // failure branch and never passes by accident.
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

::testing::AssertionResult Near(const glm::vec2& actual, const glm::vec2& expected, float tolerance = 1e-5f) {
  // With z set to 0 on both sides the 3D length equals the 2D distance, so one tolerance rule
  // serves both overloads.
  return Near(glm::vec3(actual, 0.0f), glm::vec3(expected, 0.0f), tolerance);
}

/// Same rotation, whichever sign the quaternions carry.
::testing::AssertionResult SameRotation(const glm::quat& actual, const glm::quat& expected) {
  // For unit quaternions the dot is the cosine of half the angle between them, and q and -q give
  // +1 and -1 for one rotation, hence the absolute value. The slack of 1e-6 lets through a
  // difference of about 0.16 degrees.
  if (std::abs(glm::dot(actual, expected)) >= 1.0f - 1e-6f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ (dot " << glm::dot(actual, expected) << ")";
}

// --- vectors ---------------------------------------------------------------------------------

TEST(Vector3Extension, ComponentEdits) {
  const glm::vec3 v(1, 2, 3);
  EXPECT_EQ(Vector3Extension::ResetX(v), glm::vec3(0, 2, 3));
  EXPECT_EQ(Vector3Extension::ResetY(v), glm::vec3(1, 0, 3));
  EXPECT_EQ(Vector3Extension::ResetZ(v), glm::vec3(1, 2, 0));
  EXPECT_EQ(Vector3Extension::XY(v), glm::vec2(1, 2));
  EXPECT_EQ(Vector3Extension::XZ(v), glm::vec2(1, 3));
  // The products 1*2, 2*-3 and 3*0.5 are exact in float, so plain equality holds for both
  // overloads.
  EXPECT_EQ(Vector3Extension::Mul(v, glm::vec3(2, -3, 0.5f)), glm::vec3(2, -6, 1.5f));
  EXPECT_EQ(Vector3Extension::Mul(v, 2, -3, 0.5f), glm::vec3(2, -6, 1.5f));
}

// A width of 0 leaves a single possible offset, so exact equality must hold on each of the 100
// draws.
TEST(Vector3Extension, RandomizeByZeroKeepsTheVector) {
  engine::Random random(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Vector3Extension::Randomize({1, 2, 3}, 0.0f, random), glm::vec3(1, 2, 3));
}

// Two sources with one seed stay in step only if the helper draws three numbers per call. An extra
// draw, or another axis order, would make the two disagree. A value of 4 is the full width, so
// each offset lies in -2 to 2.
TEST(Vector3Extension, RandomizeDrawsXThenYThenZFromTheGivenSource) {
  engine::Random used(42);
  engine::Random reference(42);
  for (int i = 0; i < 20; ++i) {
    const glm::vec3 v = Vector3Extension::Randomize({10, 20, 30}, 4.0f, used);
    // Separate statements fix the order of the draws; as arguments of one constructor call they
    // could be evaluated in any order.
    const float x = reference.Range(-2.0f, 2.0f);
    const float y = reference.Range(-2.0f, 2.0f);
    const float z = reference.Range(-2.0f, 2.0f);
    EXPECT_EQ(v, glm::vec3(10 + x, 20 + y, 30 + z));
  }
}

TEST(Vector3Extension, RandomizeSpreadsOverTheWholeWidthAndNoFurther) {
  engine::Random random(3);
  const glm::vec3 origin(5, -5, 0);
  // Starting low far above and high far below any real offset lets the first draw replace both.
  glm::vec3 low(1e9f), high(-1e9f), sum(0.0f);
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    // Adding the offset to 5 or -5 and subtracting it again rounds in float, which is why the
    // range checks below allow an extra 1e-6.
    const glm::vec3 offset = Vector3Extension::Randomize(origin, 2.0f, random) - origin;
    low = glm::min(low, offset);
    high = glm::max(high, offset);
    sum += offset;
  }
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_GE(low[axis], -1.0f - 1e-6f) << axis;
    EXPECT_LE(high[axis], 1.0f + 1e-6f) << axis;
    // If the draws are uniform over a span of 2, the outermost 0.005 catches one in 400, so about
    // 50 of the 20000 should fall beyond this mark at either end.
    EXPECT_LT(low[axis], -0.995f) << axis;  // the draws reach both ends: the width is the full value
    EXPECT_GT(high[axis], 0.995f) << axis;
    // A uniform draw in -1 to 1 has a standard deviation of about 0.577, so the mean of 20000
    // strays by about 0.004; the bound is some seven times that.
    EXPECT_NEAR(sum[axis] / kDraws, 0.0f, 0.03f) << axis;  // centred on the vector
  }
}

TEST(VectorCreator, FillsEveryComponent) {
  for (float value : {0.0f, 1.5f, -2.0f}) {
    EXPECT_EQ(VectorCreator::Vector2(value), glm::vec2(value, value));
    EXPECT_EQ(VectorCreator::Vector3(value), glm::vec3(value, value, value));
  }
}

// --- transforms ------------------------------------------------------------------------------

class TransformExtensionTest : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared: the scene first, then the parent,
  // which the child needs for its own creation. Both references point at transforms of objects
  // created in the scene.
  TransformExtensionTest()
      : parent(scene.CreateObject("Parent").GetTransform()),
        child(scene.CreateObject("Child", &parent.Object()).GetTransform()) {
    parent.SetLocalPosition({1, 2, 3});
    // The turn and the uneven scale keep local x from lining up with world x, so a helper that
    // confused the two spaces would fail.
    parent.SetLocalEulerAngles({20, 90, 10});
    parent.SetLocalScale({2, 1, 3});
    child.SetLocalPosition({4, 5, 6});
    child.SetLocalEulerAngles({0, 30, 0});
  }

  engine::Scene scene;
  engine::Transform& parent;
  engine::Transform& child;
};

TEST_F(TransformExtensionTest, SetXMovesAlongWorldXOnlyUnderATurnedScaledParent) {
  // World y and z are noted first because they must survive the move, although under this parent
  // the child's local position may change in several components. The looser tolerance allows for
  // rounding on the way through the parent's transform.
  const glm::vec3 before = child.Position();
  TransformExtension::SetX(child, -7.5f);
  EXPECT_TRUE(Near(child.Position(), {-7.5f, before.y, before.z}, 1e-4f));
}

TEST_F(TransformExtensionTest, SetLocalXChangesOnlyLocalX) {
  TransformExtension::SetLocalX(child, -7.5f);
  EXPECT_EQ(child.LocalPosition(), glm::vec3(-7.5f, 5, 6));
  TransformExtension::SetX(parent, 9.0f);  // a root's world and local positions agree
  EXPECT_EQ(parent.LocalPosition(), glm::vec3(9, 2, 3));
}

// Checks the roll in three independent ways: as a sum of Euler angles, as a quaternion product and
// by the forward axis staying put. The child goes through the same cases as the root, so the world
// rotation is tested with a parent turn in it as well.
TEST_F(TransformExtensionTest, RotateZTurnsAboutTheObjectsOwnZAxis) {
  struct Case {
    glm::vec3 euler;
    float angle;
  };
  // The angles include a negative one, where a z of 60 becomes 35, and one beyond a full turn,
  // where 400 has to act like 40.
  const Case cases[] = {{{0, 0, 0}, 90}, {{0, 90, 0}, 90}, {{30, 45, 60}, -25}, {{80, 200, 10}, 400}};
  for (engine::Transform* t : {&parent, &child}) {
    for (const Case& c : cases) {
      t->SetLocalEulerAngles(c.euler);
      const glm::quat before = t->Rotation();
      const glm::vec3 forward = t->Forward();
      TransformExtension::RotateZ(*t, c.angle);
      // Roll is applied first, so a turn about the own z axis adds to the z angle.
      EXPECT_TRUE(SameRotation(t->LocalRotation(), engine::EulerToQuat(c.euler + glm::vec3(0, 0, c.angle))));
      // Multiplying on the right turns the object in its own frame; on the left it would turn
      // about the world z axis and give another result for the tilted cases.
      EXPECT_TRUE(SameRotation(t->Rotation(), before * glm::angleAxis(glm::radians(c.angle), glm::vec3(0, 0, 1))));
      EXPECT_TRUE(Near(t->Forward(), forward));
    }
  }
  // With a yaw of 90 the own z axis is world +x: rolling by 90 brings the right axis to world up.
  child.SetParent(nullptr);
  child.SetEulerAngles({0, 90, 0});
  TransformExtension::RotateZ(child, 90);
  EXPECT_TRUE(Near(child.Right(), {0, 1, 0}));
}

// --- colours ---------------------------------------------------------------------------------

TEST(ColorExtension, AlphaEditsKeepTheColour) {
  const glm::vec4 col(0.2f, 0.4f, 0.6f, 0.8f);
  EXPECT_EQ(ColorExtension::SetTransparent(col), glm::vec4(0.2f, 0.4f, 0.6f, 0.0f));
  // Alpha is replaced, not scaled: starting from 0.8, the three edits must give exactly 0, 1 and
  // 0.25.
  EXPECT_EQ(ColorExtension::SetOpaque(col), glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(ColorExtension::CopyWithAlpha(col, 0.25f), glm::vec4(0.2f, 0.4f, 0.6f, 0.25f));
}

TEST(ColorCreator, TransparentConstants) {
  // Comparing inside static_assert also demands that the constants be usable at compile time.
  static_assert(ColorCreator::whiteTransparent == glm::vec4(1, 1, 1, 0));
  static_assert(ColorCreator::blackTransparent == glm::vec4(0, 0, 0, 0));
  EXPECT_EQ(ColorExtension::SetOpaque(ColorCreator::whiteTransparent), glm::vec4(1, 1, 1, 1));
}

// --- lists -----------------------------------------------------------------------------------

TEST(ListExtension, PopTakesFromTheBackAndShiftFromTheFront) {
  struct Case {
    std::vector<int> list;
    int popped, shifted;
    std::vector<int> afterPop, afterShift;
  };
  // The first row pins the empty list, which yields 0 and stays empty; the second shows both ends
  // meeting in a single element.
  const Case cases[] = {
      {{}, 0, 0, {}, {}},
      {{7}, 7, 7, {}, {}},
      {{1, 2, 3}, 3, 1, {1, 2}, {2, 3}},
  };
  for (const Case& c : cases) {
    // Both helpers change the list they are given, so each starts from its own copy of the case.
    std::vector<int> a = c.list;
    EXPECT_EQ(ListExtension::Pop(a), c.popped);
    EXPECT_EQ(a, c.afterPop);
    std::vector<int> b = c.list;
    EXPECT_EQ(ListExtension::Shift(b), c.shifted);
    EXPECT_EQ(b, c.afterShift);
  }
}

// With nothing to take, the helpers return a default value of the element type, a null pointer or
// an empty string here, so callers that store pointers have to check for null.
TEST(ListExtension, EmptyListsGiveTheDefaultValue) {
  std::vector<engine::WorldObject*> objects;
  EXPECT_EQ(ListExtension::Pop(objects), nullptr);
  EXPECT_EQ(ListExtension::Shift(objects), nullptr);
  std::vector<std::string> names;
  EXPECT_EQ(ListExtension::Pop(names), "");
  EXPECT_THAT(names, IsEmpty());
}

TEST(ListExtension, RandomizeReturnsTheSameListAndKeepsItsElements) {
  engine::Random random(5);
  // The third list holds 1 twice, so comparing sorted contents also catches an element that was
  // lost while another was doubled. Looping by value gives a list that can be shuffled.
  for (std::vector<int> list : {std::vector<int>{}, {4}, {3, 1, 4, 1, 5, 9, 2, 6}}) {
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int>& result = ListExtension::Randomize(list, random);
    // Equal addresses prove that the shuffle works in place and hands back the caller's own list,
    // not a copy.
    EXPECT_EQ(&result, &list);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, sorted);
  }
}

TEST(ListExtension, RandomizeMakesEveryOrderOfThreeEquallyLikely) {
  // A swap partner drawn from i..count-1 gives 3! equally likely orders. Drawing it from the
  // whole list skews them (27 paths onto 6 orders); excluding i itself reaches only 2 of them.
  engine::Random random(11);
  constexpr int kShuffles = 60000;
  std::map<std::vector<char>, int> seen;
  for (int n = 0; n < kShuffles; ++n) {
    std::vector<char> list{'a', 'b', 'c'};
    // Each trial starts again from a, b, c; otherwise an order would depend on the shuffle before
    // it.
    ++seen[ListExtension::Randomize(list, random)];
  }
  // This has to stop the test: an order that never came up has no entry in the map and would add
  // nothing to the sum below.
  ASSERT_EQ(seen.size(), 6u);
  const double expected = kShuffles / 6.0;
  double chiSquared = 0.0;
  // Each order is expected 10000 times, so a count of 10100 adds 100 * 100 / 10000 = 1. Drawing
  // partners from the whole list would give counts near 13333 and 8889 and a sum in the thousands.
  for (const auto& [order, count] : seen) chiSquared += (count - expected) * (count - expected) / expected;
  EXPECT_LT(chiSquared, 20.52);  // 5 degrees of freedom, p = 0.001
}

// --- event sender ----------------------------------------------------------------------------

using Log = std::vector<std::string>;

/// A listener that writes its name, and the value for the generic form, to a shared log.
struct Ear {
  Log* log;
  std::string name;
  void Hear() { log->push_back(name); }
  void HearValue(int value) { log->push_back(name + "=" + std::to_string(value)); }

  // A listener is identified by function and target, so each call here builds a value equal to the
  // earlier ones of the same Ear. That is why the tests can remove or look up a listener without
  // keeping the one they added.
  EventSender<>::Listener Plain() { return EventSender<>::Listener::Bind<&Ear::Hear>(this); }
  EventSender<int>::Listener Valued() { return EventSender<int>::Listener::Bind<&Ear::HearValue>(this); }
};

class EventSenderTest : public ::testing::Test {
 protected:
  // The exchange returns the entries and leaves the log empty in one step, ready for the next
  // dispatch.
  Log Take() { return std::exchange(log, {}); }

  Log log;
  Ear a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
  EventSender<> sender;
};

// Adding b before a tells the order of adding apart from an order by name. The first dispatch
// shows that a sender without listeners does nothing.
TEST_F(EventSenderTest, CallsListenersOnceEachInTheOrderAdded) {
  sender.Dispatch();
  EXPECT_THAT(Take(), IsEmpty());

  sender.AddListener(b.Plain());
  sender.AddListener(a.Plain());
  sender.AddListener(b.Plain());  // the same function on the same target: already there
  sender.AddListener(c.Plain());
  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("b", "a", "c"));
}

// Removing a listener that was never added must be harmless and leave the others in place and in
// order.
TEST_F(EventSenderTest, RemovingTakesOutOnlyThatListener) {
  sender.AddListener(a.Plain());
  sender.AddListener(b.Plain());
  sender.RemoveListener(c.Plain());  // never added
  EXPECT_TRUE(sender.IsHasListener(a.Plain()));
  EXPECT_FALSE(sender.IsHasListener(c.Plain()));
  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("a", "b"));

  sender.RemoveListener(a.Plain());
  EXPECT_FALSE(sender.IsHasListener(a.Plain()));
  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("b"));
}

TEST_F(EventSenderTest, ListenersAreTheSameOnlyForTheSameFunctionAndTarget) {
  static Log* freeLog = nullptr;
  // Assigned on its own line because a static initialiser runs only once, while every test object
  // has a log of its own.
  freeLog = &log;
  // This lambda captures nothing; it reaches the log through the static pointer, which needs no
  // capture.
  auto freeListener = EventSender<>::Listener::Function([] { freeLog->push_back("free"); });
  // Only the address of this variable serves as the identity of the keyed listeners; its value
  // plays no part.
  int key = 0;
  sender.AddListener(freeListener);
  sender.AddListener(EventSender<>::Listener::Keyed(&key, [this] { log.push_back("keyed"); }));
  // The key is already in the list, so this closure is dropped although its body differs, and
  // "keyed again" never reaches the log.
  sender.AddListener(EventSender<>::Listener::Keyed(&key, [this] { log.push_back("keyed again"); }));
  sender.AddListener(a.Plain());
  sender.AddListener(b.Plain());  // same function, another target
  EXPECT_TRUE(sender.IsHasListener(freeListener));
  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("free", "keyed", "a", "b"));
}

// The sender walks a copy of its list, so a listener may add and remove others, or itself, while
// it is being called. The list a, remover, b becomes a, c during the first dispatch, which shows
// only in the second.
TEST_F(EventSenderTest, ChangesDuringADispatchCountFromTheNextOne) {
  struct SelfRemover {
    EventSender<>* sender;
    Log* log;
    Ear* toRemove;
    Ear* toAdd;
    void Hear() {
      log->push_back("remover");
      sender->RemoveListener(EventSender<>::Listener::Bind<&SelfRemover::Hear>(this));
      sender->RemoveListener(toRemove->Plain());
      sender->AddListener(toAdd->Plain());
    }
  } remover{&sender, &log, &b, &c};
  sender.AddListener(a.Plain());
  sender.AddListener(EventSender<>::Listener::Bind<&SelfRemover::Hear>(&remover));
  sender.AddListener(b.Plain());

  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("a", "remover", "b"));  // b was removed, but is later in the copy
  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("a", "c"));
}

// The exception passes through Dispatch to the caller. Listeners before the thrower have run,
// those after it have not, and the list keeps all three, so a later dispatch starts again from the
// front.
TEST_F(EventSenderTest, AThrowingListenerStopsTheDispatchAndLeavesTheList) {
  int key = 0;
  const auto thrower = EventSender<>::Listener::Keyed(&key, [this] {
    log.push_back("thrower");
    throw std::runtime_error("listener failed");
  });
  sender.AddListener(a.Plain());
  sender.AddListener(thrower);
  sender.AddListener(b.Plain());

  EXPECT_THROW(sender.Dispatch(), std::runtime_error);
  EXPECT_THAT(Take(), ElementsAre("a", "thrower"));
  EXPECT_TRUE(sender.IsHasListener(a.Plain()));
  EXPECT_TRUE(sender.IsHasListener(thrower));
  EXPECT_TRUE(sender.IsHasListener(b.Plain()));

  sender.RemoveListener(thrower);
  sender.Dispatch();
  EXPECT_THAT(Take(), ElementsAre("a", "b"));
}

// The log is read once at the end, so it covers all three dispatches: the value 1 reaches nobody,
// 5 reaches each listener once despite the repeated add, and -2 reaches a alone.
TEST_F(EventSenderTest, TheGenericFormPassesTheValueToEveryListener) {
  EventSender<int> valued;
  valued.Dispatch(1);
  valued.AddListener(a.Valued());
  valued.AddListener(b.Valued());
  valued.AddListener(a.Valued());
  valued.Dispatch(5);
  valued.RemoveListener(b.Valued());
  EXPECT_FALSE(valued.IsHasListener(b.Valued()));
  valued.Dispatch(-2);
  EXPECT_THAT(Take(), ElementsAre("a=5", "b=5", "a=-2"));
}

// --- explosion force -------------------------------------------------------------------------

/// A unit circle at the origin with a mass of 2.
class Rigidbody2DExtensionTest : public ::testing::Test {
 protected:
  Rigidbody2DExtensionTest() : rb(scene.CreateObject("Body").AddComponent<engine::Rigidbody2D>()) {
    rb.SetMass(2.0f);
    rb.AddCircle({0, 0}, 1.0f);
    scene.Begin();
  }

  engine::Scene scene;
  engine::Rigidbody2D& rb;
};

// The impulse is force * (1 - distance / radius), directed from the explosion to the nearest point
// of the shape. For the explosion below, the nearest point (0, -1) is 0.5 away with a radius of 1,
// so 10 * 0.5 / 2 gives 2.5 upwards.
TEST_F(Rigidbody2DExtensionTest, ForceFallsOffFromTheNearestPointToNothingAtTheRadius) {
  struct Case {
    glm::vec2 explosion;
    float radius;
    glm::vec2 velocity;  // impulse of force 10 over a mass of 2
  };
  // The zero rows matter as much as the others: at distance 0 there is no direction to normalise,
  // and a radius of 0 would divide by zero. A NaN from either would fail the comparison.
  const Case cases[] = {
      {{3, 0}, 4, {-2.5f, 0}},     // nearest point (1, 0): distance 2 of 4, half the force
      {{3, 0}, 8, {-3.75f, 0}},    // a quarter of the radius: three quarters of the force
      {{0, -1.5f}, 1, {0, 2.5f}},  // below, pushes up
      {{3, 0}, 2, {0, 0}},         // distance equal to the radius
      {{3, 0}, 1.5f, {0, 0}},      // beyond the radius
      {{0.5f, 0}, 4, {0, 0}},      // inside the circle: the nearest point is the explosion itself
      {{1, 0}, 4, {0, 0}},         // on the surface: distance 0
      {{3, 0}, 0, {0, 0}},         // no radius
      {{3, 0}, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    // All cases share one body, so the velocity of the previous case has to go first. An impulse
    // changes velocity at once, so no step is needed before reading it.
    rb.SetVelocity({0, 0});
    Rigidbody2DExtension::AddExplosionForce(rb, 10.0f, c.explosion, c.radius, engine::ForceMode2D::Impulse);
    EXPECT_TRUE(Near(rb.Velocity(), c.velocity, 1e-4f)) << c.explosion.x << ", " << c.explosion.y << " r " << c.radius;
    EXPECT_EQ(rb.AngularVelocity(), 0.0f);  // every push on a circle points through its centre
  }
}

TEST_F(Rigidbody2DExtensionTest, ForceModeIsAppliedAtTheNearestPointInTheNextStep) {
  engine::Scene boxScene;
  auto& box = boxScene.CreateObject("Box").AddComponent<engine::Rigidbody2D>();
  box.AddBox({0, 0}, {2, 2});
  boxScene.Begin();

  // Nearest point (1, 0.5): distance 2 of 4, so a force of (-5, 0) half a unit above the centre.
  Rigidbody2DExtension::AddExplosionForce(box, 10.0f, {3, 0.5f}, 4.0f, engine::ForceMode2D::Force);
  EXPECT_TRUE(Near(box.PendingForce(), {-5, 0}));
  // The torque is the lever arm crossed with the force: 1 * 0 - 0.5 * -5 = 2.5.
  EXPECT_NEAR(box.PendingTorque(), 2.5f, 1e-5f);
  // In Force mode the push is only stored until the step, so the velocity is still exactly zero
  // here.
  EXPECT_EQ(box.Velocity(), glm::vec2(0, 0));

  boxScene.Step(engine::Scene::kFixedStep);
  // The box keeps its default mass, and the expected change is force times step time, which holds
  // for a mass of 1. The y part of 0 also shows that no gravity acts on it.
  EXPECT_TRUE(Near(box.Velocity(), glm::vec2(-5, 0) * engine::Scene::kFixedStep));
  EXPECT_GT(box.AngularVelocity(), 0.0f);
}

}  // namespace
