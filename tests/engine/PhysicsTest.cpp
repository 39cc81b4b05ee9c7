/*
 * Exercises the trigger physics, the raycasts and the taps built on colliders, mostly through
 * whole frames of the headless driver. The Town helper holds a scene, its driver and a shared log;
 * the objects it makes carry a Listener that writes each hook call to that log, so a test moves
 * objects, steps, and compares the log with the expected lines. RaycastTest and TapTest extend the
 * same fixture with a fixed set of objects. Table tests on triggers build a new Town for each row,
 * so that no overlap or log entry carries over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::PhysicsWorld;
using engine::Rigidbody;
using engine::SphereCollider;
using engine::WorldObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using Log = std::vector<std::string>;

/// Writes "<label> enter <other object>", "<label> exit <other object>" and "<label> tap" to a
/// shared log, then runs the action the test attached, if any.
class Listener : public engine::Component {
 public:
  Listener(Log& log, std::string label) : _log(&log), _label(std::move(label)) {}

  std::function<void(Collider&)> onEnter;
  std::function<void()> onTap;

 protected:
  void OnTriggerEnter(Collider& other) override {
    _log->push_back(_label + " enter " + other.Object().Name());
    // Runs after the entry is written, so the log still shows the enter when the action destroys
    // or disables something.
    if (onEnter) onEnter(other);
  }
  void OnTriggerExit(Collider& other) override { _log->push_back(_label + " exit " + other.Object().Name()); }
  void OnTap() override {
    _log->push_back(_label + " tap");
    if (onTap) onTap();
  }

 private:
  Log* _log;
  std::string _label;
};

/// A scene stepped one fixed step per frame, with helpers for listening objects: a static box
/// ("lot") and a moving body carrying a small sphere ("mover").
struct Town {
  engine::Scene scene;
  // Declared after the scene because it is constructed from it.
  platform::FrameDriver driver{scene, 0.02f};
  Log log;

  // The position is set in world space, also for a child. The listener is labelled with the
  // object's name, so log lines read as object names.
  WorldObject& Make(const std::string& name, glm::vec3 position, WorldObject* parent = nullptr) {
    WorldObject& o = scene.CreateObject(name, parent);
    o.GetTransform().SetPosition(position);
    o.AddComponent<Listener>(log, name);
    return o;
  }
  // Has no Rigidbody, so two lots never report each other even where they overlap.
  WorldObject& Lot(const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f)) {
    WorldObject& o = Make(name, position);
    o.AddComponent<BoxCollider>().size = size;
    return o;
  }
  WorldObject& Mover(const std::string& name, glm::vec3 position, float radius = 0.25f) {
    WorldObject& o = Make(name, position);
    o.AddComponent<Rigidbody>();
    o.AddComponent<SphereCollider>().radius = radius;
    return o;
  }
  /// Places `o` and runs one frame (one fixed step).
  void MoveTo(WorldObject& o, glm::vec3 position) {
    // The object is placed before the step, so the step that follows already sees the new position
    // and its reports are in the log on return.
    o.GetTransform().SetPosition(position);
    driver.Step();
  }
  std::size_t Registered() { return PhysicsWorld::Of(scene).Colliders().size(); }
};

// Inherits Town so that test bodies can call Lot, Mover and MoveTo directly.
class PhysicsTest : public ::testing::Test, public Town {};

TEST_F(PhysicsTest, EnterAndExitOncePerOverlapEpisodeToBothSides) {
  // The lot reaches from -0.5 to 0.5 and the mover's radius is 0.25. At x = -1 there is still a
  // gap of 0.25, and at x = -0.5 they overlap, so each crossing is one overlap lasting several
  // frames.
  Lot("Lot", {0, 0, 0});
  WorldObject& mover = Mover("Mover", {-3, 0, 0});
  // Through the lot and back, a quarter unit a frame.
  for (int i = -12; i <= 12; ++i) MoveTo(mover, {0.25f * static_cast<float>(i), 0, 0});
  // Starts where the first pass ended, at x = 3, so its first frame is a still one clear of the
  // lot and must add nothing.
  for (int i = 12; i >= -12; --i) MoveTo(mover, {0.25f * static_cast<float>(i), 0, 0});
  const Log episode{"Lot enter Mover", "Mover enter Lot", "Lot exit Mover", "Mover exit Lot"};
  Log twice = episode;
  twice.insert(twice.end(), episode.begin(), episode.end());
  EXPECT_EQ(log, twice) << "the earlier-registered collider's side hears first; a body on the collider's own "
                           "object is told once";
}

TEST_F(PhysicsTest, ReportsFollowRegistrationOrderWithExitsBeforeEnters) {
  Lot("A", {0, 0, 0});
  Lot("B", {0, 0, 0.6f});
  WorldObject& mover = Mover("Mover", {0, 0, -3});
  // A covers z from -0.5 to 0.5 and B from 0.1 to 1.1. The mover at 0.3 covers 0.05 to 0.55 and so
  // enters both in the same step. A and B overlap as well, but neither has a body.
  MoveTo(mover, {0, 0, 0.3f});
  EXPECT_THAT(log, ElementsAre("A enter Mover", "Mover enter A", "B enter Mover", "Mover enter B"));
  log.clear();
  // Made after the scene began: registered after the mover, so the mover's side hears first.
  Lot("C", {0, 0, 3});
  // One jump ends two overlaps and begins a third in the same step, which is what shows that the
  // exits come before the enter.
  MoveTo(mover, {0, 0, 3});
  EXPECT_THAT(log, ElementsAre("A exit Mover", "Mover exit A", "B exit Mover", "Mover exit B", "Mover enter C",
                               "C enter Mover"));
}

TEST_F(PhysicsTest, BodyOnAParentIsToldForEachOfItsCollidersWhichNeverPairWithEachOther) {
  WorldObject& taxi = Make("Taxi", {-3, 0, 0});
  taxi.AddComponent<Rigidbody>();
  Make("Cab", {-3, 0, 0}, &taxi).AddComponent<BoxCollider>();
  // Overlaps the cab: same body, so never a pair.
  Make("Roof", {-3, 0.3f, 0}, &taxi).AddComponent<SphereCollider>().radius = 0.3f;
  Lot("Lot", {0, 0, 0});
  // A frame with the lot still 3 units away: the only overlap is cab with roof, so an empty log
  // shows that colliders of one body do not pair.
  driver.Step();
  EXPECT_THAT(log, IsEmpty());

  MoveTo(taxi, {0, 0, 0});
  // For each child collider its own object hears first, then the object with the body, then the
  // other side. The taxi hears twice, once for the cab and once for the roof, and the lot is told
  // of the child collider, not of the taxi.
  EXPECT_THAT(log, ElementsAre("Cab enter Lot", "Taxi enter Lot", "Lot enter Cab", "Roof enter Lot",
                               "Taxi enter Lot", "Lot enter Roof"));
  log.clear();
  MoveTo(taxi, {3, 0, 0});
  EXPECT_THAT(log, ElementsAre("Cab exit Lot", "Taxi exit Lot", "Lot exit Cab", "Roof exit Lot", "Taxi exit Lot",
                               "Lot exit Roof"));
}

// All shapes are unit boxes at the origin, so they overlap in each row and only the placing of the
// bodies decides whether anything is reported.
TEST_F(PhysicsTest, PairsNeedAMovingBodyOnAtLeastOneSideAndTwoDifferentBodies) {
  enum class Side { Static, Body, SameBody };
  struct Case {
    const char* name;
    Side first;
    Side second;
    bool pairs;
  };
  for (const Case& c : {Case{"two static", Side::Static, Side::Static, false},
                        Case{"body and static", Side::Body, Side::Static, true},
                        Case{"static and body", Side::Static, Side::Body, true},
                        Case{"two bodies", Side::Body, Side::Body, true},
                        Case{"one body's two colliders", Side::SameBody, Side::SameBody, false}}) {
    Town t;
    WorldObject& parent = t.scene.CreateObject("Parent");
    if (c.first == Side::SameBody) parent.AddComponent<Rigidbody>();
    // Only the same-body row hangs the two objects under the parent that carries the single
    // Rigidbody. In the other rows they are roots.
    WorldObject* under = c.first == Side::SameBody ? &parent : nullptr;
    for (const auto& [name, side] : {std::pair{"First", c.first}, std::pair{"Second", c.second}}) {
      WorldObject& o = t.Make(name, {0, 0, 0}, under);
      if (side == Side::Body) o.AddComponent<Rigidbody>();
      o.AddComponent<BoxCollider>();
    }
    t.driver.Step(3);
    EXPECT_EQ(!t.log.empty(), c.pairs) << c.name;
  }
}

TEST_F(PhysicsTest, RestingCollidersKeepTheirOverlapsUntilEitherSideChanges) {
  // A lot, a body resting in it and another resting clear of both; after some still steps one
  // change, then more still steps: only the change is ever reported.
  struct Case {
    const char* name;
    std::function<void(Town&)> change;
    Log expected;
  };
  // In starts at the centre of the lot and Beside at x = 3, both with radius 0.25. The changes
  // reach the overlap by different ways: the transform, the collider's own fields, and the body's
  // enabled state. Each must be noticed although nothing else moved.
  const std::vector<Case> cases = {
      {"nothing changes", [](Town&) {}, {}},
      {"the lot moves off the body in it",
       [](Town& t) { t.scene.Find("Lot")->GetTransform().SetPosition({0, 5, 0}); },
       {"Lot exit In", "In exit Lot"}},
      {"the lot moves onto the body beside it",
       [](Town& t) { t.scene.Find("Lot")->GetTransform().SetPosition({3, 0, 0}); },
       {"Lot exit In", "In exit Lot", "Lot enter Beside", "Beside enter Lot"}},
      {"the lot's box shrinks away from the body", [](Town& t) {
         // Only the box's centre changes. The box then covers y from 1.5 to 2.5, clear of the
         // body, which ends at 0.25.
         t.scene.Find("Lot")->GetComponent<BoxCollider>()->center = {0, 2, 0};
       }, {"Lot exit In", "In exit Lot"}},
      {"the body beside moves its sphere's centre into the lot", [](Town& t) {
         // The centre offset puts the sphere at the origin while its object stays at x = 3. There
         // it meets the lot and also the other body.
         t.scene.Find("Beside")->GetComponent<SphereCollider>()->center = {-3, 0, 0};
       }, {"Lot enter Beside", "Beside enter Lot", "In enter Beside", "Beside enter In"}},
      {"the body in the lot stops being a body", [](Town& t) {
         // The shapes still overlap, but with the body disabled neither side has one, so the pair
         // ends with ordinary exits.
         t.scene.Find("In")->GetComponent<Rigidbody>()->SetEnabled(false);
       }, {"Lot exit In", "In exit Lot"}},
      {"the body beside grows onto the lot", [](Town& t) {
         // The sphere at x = 3 now reaches to x = 0. It covers half of the lot, and it meets In as
         // well, since the centres are 3 apart and the radii add up to 3.25.
         t.scene.Find("Beside")->GetComponent<SphereCollider>()->radius = 3.0f;
       }, {"Lot enter Beside", "Beside enter Lot", "In enter Beside", "Beside enter In"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Town t;
    t.Lot("Lot", {0, 0, 0});
    t.Mover("In", {0, 0, 0});
    t.Mover("Beside", {3, 0, 0});
    t.driver.Step(5);
    // Five steps, yet a single enter for each side: an overlap that goes on is not reported again.
    EXPECT_THAT(t.log, ElementsAre("Lot enter In", "In enter Lot"));
    t.log.clear();
    c.change(t);
    t.driver.Step(5);
    EXPECT_EQ(t.log, c.expected);
  }
}

enum class Way { DisableCollider, DeactivateObject };

void SetIn(WorldObject& o, Way way, bool in) {
  if (way == Way::DisableCollider) {
    // Looked up by the base type, so the same call serves the lot's box and the mover's sphere.
    o.GetComponent<Collider>()->SetEnabled(in);
  } else {
    o.SetActive(in);
  }
}

TEST_F(PhysicsTest, LeavingTheWorldEndsOverlapsSilentlyAndComingBackIsANewEnter) {
  struct Case {
    const char* name;
    Way way;
    const char* who;
  };
  for (const Case& c : {Case{"lot's collider disabled", Way::DisableCollider, "Lot"},
                        Case{"mover's collider disabled", Way::DisableCollider, "Mover"},
                        Case{"lot deactivated", Way::DeactivateObject, "Lot"},
                        Case{"mover deactivated", Way::DeactivateObject, "Mover"}}) {
    SCOPED_TRACE(c.name);
    Town t;
    t.Lot("Lot", {0, 0, 0});
    WorldObject& mover = t.Mover("Mover", {0, 0, 0});
    WorldObject& target = *t.scene.Find(c.who);
    t.driver.Step();
    EXPECT_EQ(t.log.size(), 2u);
    t.log.clear();

    SetIn(target, c.way, false);
    t.driver.Step(3);
    EXPECT_THAT(t.log, IsEmpty()) << "no exit for a collider that left";
    SetIn(target, c.way, true);
    // Nothing has moved in the meantime. The enter comes purely from the collider being back in
    // the world.
    t.driver.Step();
    // Order is left open, because a collider that comes back is registered anew and may now stand
    // behind the other one.
    EXPECT_THAT(t.log, UnorderedElementsAre("Lot enter Mover", "Mover enter Lot"));
    t.log.clear();
    t.MoveTo(mover, {3, 0, 0});
    EXPECT_THAT(t.log, UnorderedElementsAre("Lot exit Mover", "Mover exit Lot"));
  }
}

TEST_F(PhysicsTest, DestroyingEitherSideMidOverlapReportsNoExitAndDropsItsCollider) {
  for (const char* who : {"Lot", "Mover"}) {
    SCOPED_TRACE(who);
    Town t;
    t.Lot("Lot", {0, 0, 0});
    t.Mover("Mover", {0, 0, 0});
    // Several fixed steps a frame: later steps of the frame still see the doomed collider.
    t.driver.SetDeltaTime(0.1f);
    t.driver.Step();
    EXPECT_EQ(t.log.size(), 2u);
    t.log.clear();
    t.scene.Destroy(*t.scene.Find(who));
    t.driver.Step(2);
    EXPECT_THAT(t.log, IsEmpty());
    // Only the survivor's collider is left in the world.
    EXPECT_EQ(t.Registered(), 1u);
    WorldObject& survivor = *t.scene.Roots().front();
    // Moving the survivor away would report an exit if the pair with the destroyed object were
    // still remembered.
    t.MoveTo(survivor, {5, 0, 0});
    EXPECT_THAT(t.log, IsEmpty());
  }
}

// The destroy comes from inside the mover's first listener, while its enter is still being handed
// round. The second listener on the same object must then hear nothing, nor may later fixed steps
// of the long frame report to the mover.
TEST_F(PhysicsTest, HookThatDestroysItsOwnObjectDuringAnEnterStopsReportsToIt) {
  Lot("Lot", {0, 0, 0});
  WorldObject& mover = Mover("Mover", {-3, 0, 0});
  mover.GetComponent<Listener>()->onEnter = [&](Collider&) { scene.Destroy(mover); };
  // Added after the first listener, so it would be the next to be told. Its label must not appear
  // in the log.
  mover.AddComponent<Listener>(log, "Mover's second listener");
  driver.SetDeltaTime(0.1f);
  driver.Step();
  mover.GetTransform().SetPosition({0, 0, 0});
  driver.Step(2);
  EXPECT_THAT(log, ElementsAre("Lot enter Mover", "Mover enter Lot"));
  EXPECT_EQ(Registered(), 1u);
}

TEST_F(PhysicsTest, HookThatTakesAnotherColliderOutSkipsItsPendingReports) {
  Lot("A", {0, 0, 0});
  WorldObject& b = Lot("B", {0, 0, 0.6f});
  WorldObject& mover = Mover("Mover", {0, 0, -3});
  // A's hook runs in the step in which the mover meets both A and B. It disables B before that
  // pair is reported, so B's enter must be dropped on both sides.
  scene.Find("A")->GetComponent<Listener>()->onEnter = [&](Collider&) {
    b.GetComponent<Collider>()->SetEnabled(false);
  };
  MoveTo(mover, {0, 0, 0.3f});
  EXPECT_THAT(log, ElementsAre("A enter Mover", "Mover enter A"));
  log.clear();
  // The hook is still attached but does not run again, since A's overlap with the mover goes on
  // without a new enter. B has been registered again behind the mover, so the mover's side now
  // hears first.
  b.GetComponent<Collider>()->SetEnabled(true);
  driver.Step();
  EXPECT_THAT(log, ElementsAre("Mover enter B", "B enter Mover"));
  log.clear();
  MoveTo(mover, {0, 0, 5});
  // The pairs keep the order of their registration at the exit too: A's pair first, then the pair
  // with B, with the mover's side leading.
  EXPECT_THAT(log, ElementsAre("A exit Mover", "Mover exit A", "Mover exit B", "B exit Mover"));
}

TEST_F(PhysicsTest, TurnedAndScaledShapesOverlapWhereTheyStand) {
  enum class Probe { Point, SmallBox };
  struct Case {
    const char* name;
    glm::vec3 euler;
    glm::vec3 scale;
    glm::vec3 parentScale;
    // Offset in the target's own space, so scale and rotation act on it as well.
    glm::vec3 center;
    bool sphere;  // the target is a sphere of radius 0.5, otherwise a unit box
    Probe probe;
    glm::vec3 at;
    bool overlaps;
  };
  const glm::vec3 one(1.0f);
  const glm::vec3 none(0.0f);
  const glm::vec3 quarter(0, 90, 0);
  const glm::vec3 eighth(0, 45, 0);
  const glm::vec3 long2x(2, 1, 1);
  // The parent rows scale a unit box with centre offset 0.5 by 2, giving x from 0 to 2: 1.95 is
  // inside, -0.1 outside. In the diamond rows the turned box ends where x + z is about 0.71. The
  // probe at 0.5 has its nearest corner at (0.4, 0.4), sum 0.8, so it is apart; at 0.35 the corner
  // sum is 0.5 and they overlap. Scale -3 puts the offset centre at -1.5 and the box from -3 to 0.
  for (const Case& c : {
           Case{"long box turned a quarter: its length lies along z", quarter, long2x, one, none, false, Probe::Point,
                {0, 0, 0.95f}, true},
           Case{"long box turned a quarter: short along x", quarter, long2x, one, none, false, Probe::Point,
                {0.9f, 0, 0}, false},
           Case{"scaled 3 along x", none, {3, 1, 1}, one, none, false, Probe::Point, {1.45f, 0, 0}, true},
           Case{"scaled 3 along x, beyond", none, {3, 1, 1}, one, none, false, Probe::Point, {1.6f, 0, 0}, false},
           Case{"parent scale 2 moves the centre and grows the box", none, one, {2, 2, 2}, {0.5f, 0, 0}, false,
                Probe::Point, {1.95f, 0, 0}, true},
           Case{"parent scale 2, behind the moved box", none, one, {2, 2, 2}, {0.5f, 0, 0}, false, Probe::Point,
                {-0.1f, 0, 0}, false},
           Case{"diamond against a box by its edge, bounds overlap", eighth, one, one, none, false, Probe::SmallBox,
                {0.5f, 0, 0.5f}, false},
           Case{"diamond against a box inside its edge", eighth, one, one, none, false, Probe::SmallBox,
                {0.35f, 0, 0.35f}, true},
           Case{"negative scale mirrors the centre", none, {-3, 1, 1}, one, {0.5f, 0, 0}, false, Probe::Point,
                {-2.9f, 0, 0}, true},
           Case{"sphere takes the largest axis of the scale", none, {1, 3, 1}, one, none, true, Probe::Point,
                {0, 0, 1.45f}, true},
           Case{"sphere's largest axis, beyond", none, {1, 3, 1}, one, none, true, Probe::Point, {0, 0, 1.55f},
                false},
       }) {
    Town t;
    WorldObject& parent = t.scene.CreateObject("Parent");
    parent.GetTransform().SetLocalScale(c.parentScale);
    WorldObject& target = t.Make("Target", {0, 0, 0}, &parent);
    target.GetTransform().SetEulerAngles(c.euler);
    target.GetTransform().SetLocalScale(c.scale);
    Collider* shape = nullptr;
    if (c.sphere) {
      shape = &target.AddComponent<SphereCollider>();
    } else {
      shape = &target.AddComponent<BoxCollider>();
    }
    shape->center = c.center;
    WorldObject& probe = t.Make("Probe", c.at);
    // The target has no body, so the probe must carry one for the pair to be reported at all.
    probe.AddComponent<Rigidbody>();
    Collider* probeShape = nullptr;
    if (c.probe == Probe::Point) {
      probeShape = &probe.AddComponent<SphereCollider>();
      // Small enough to stand for a point: it shifts the limits in the table by only 0.01.
      static_cast<SphereCollider*>(probeShape)->radius = 0.01f;
    } else {
      probeShape = &probe.AddComponent<BoxCollider>();
      static_cast<BoxCollider*>(probeShape)->size = glm::vec3(0.2f);
    }
    t.driver.Step();
    // Asks the two shapes directly, and then the log, so the shape test and the trigger detection
    // must give the same answer.
    EXPECT_EQ(probeShape->Overlaps(*shape), c.overlaps) << c.name;
    EXPECT_EQ(!t.log.empty(), c.overlaps) << c.name << ": trigger detection agrees";
  }
}

TEST(Physics, SphereWorldRadiusAndCentreFollowTheObject) {
  engine::Scene scene;
  WorldObject& o = scene.CreateObject("Ball");
  o.GetTransform().SetPosition({1, 2, 3});
  o.GetTransform().SetLocalScale({-2, 1, 0.5f});
  auto& ball = o.AddComponent<SphereCollider>();
  ball.radius = 0.5f;
  ball.center = {0, 1, 0};
  // The radius takes the largest scale by size, ignoring its sign: 0.5 times 2 is 1. The centre
  // offset is scaled by y alone, giving (1, 3, 3), and the bounds lie 1 unit around it.
  EXPECT_FLOAT_EQ(ball.WorldRadius(), 1.0f);
  EXPECT_LT(glm::length(ball.WorldCenter() - glm::vec3(1, 3, 3)), 1e-5f);
  const engine::Bounds b = ball.WorldBounds();
  EXPECT_LT(glm::length(b.min - glm::vec3(0, 2, 2)), 1e-5f);
  EXPECT_LT(glm::length(b.max - glm::vec3(2, 4, 4)), 1e-5f);
}

TEST(Physics, KeptShapeFollowsTheParentAndTheCollidersOwnFields) {
  engine::Scene scene;
  WorldObject& base = scene.CreateObject("Base");
  WorldObject& o = scene.CreateObject("Box", &base);
  auto& box = o.AddComponent<BoxCollider>();
  auto& ball = o.AddComponent<SphereCollider>();
  // Both shapes are read once before anything changes, so a result kept from these reads and not
  // renewed would fail the checks below.
  EXPECT_LT(glm::length(box.Shape().center), 1e-6f);
  EXPECT_FLOAT_EQ(ball.WorldRadius(), 0.5f);
  base.GetTransform().SetLocalPosition({5, 0, 0});
  EXPECT_LT(glm::length(box.Shape().center - glm::vec3(5, 0, 0)), 1e-6f) << "a parent's move reaches the shape";
  box.center = {0, 1, 0};
  // The parent's 5 plus half a unit in x, the offset 1 plus half a unit in y, and half a unit in
  // z.
  EXPECT_LT(glm::length(box.WorldBounds().max - glm::vec3(5.5f, 1.5f, 0.5f)), 1e-6f);
  box.size = {2, 2, 2};
  EXPECT_LT(glm::length(box.WorldBounds().max - glm::vec3(6, 2, 1)), 1e-6f);
  ball.radius = 2.0f;
  base.GetTransform().SetLocalScale(glm::vec3(2.0f));
  // The new radius 2 times the parent's scale 2. Both changes are made before the next read and
  // both must count.
  EXPECT_FLOAT_EQ(ball.WorldRadius(), 4.0f);
}

/// A row of colliders along +z at x = 0, a taxi over its road at x = 10 and a turned, stretched
/// box at x = 20.
class RaycastTest : public PhysicsTest {
 protected:
  void SetUp() override {
    Lot("Near", {0, 0, 2});
    // Stands between Near and Far, so a ray along the row passes through it unless its mask
    // includes this layer.
    Lot("Hidden", {0, 0, 4}).SetLayer(engine::Layers::IgnoreRaycast);
    WorldObject& far = Make("Far", {0, 0, 6});
    far.SetLayer(8);
    far.AddComponent<SphereCollider>().radius = 0.5f;
    WorldObject& taxi = Make("Taxi", {10, 0, 0});
    taxi.AddComponent<Rigidbody>();
    // The cab reaches from y = 0 to 1 and the road's top lies at -0.9, which gives the distances 1
    // and 2.9 for a ray starting at y = 2.
    Make("Cab", {10, 0.5f, 0}, &taxi).AddComponent<BoxCollider>();
    Lot("Road", {10, -1, 0}, {4, 0.2f, 4});
    WorldObject& turned = Lot("Turned", {20, 0, 0});
    turned.GetTransform().SetEulerAngles({0, 90, 0});
    // The long axis is local x, which the quarter turn lays along world z: the box covers 2 units
    // to each side in z and 0.5 in x.
    turned.GetTransform().SetLocalScale({4, 1, 1});
    driver.Step();
  }

  // A null path stands for no collider, so table rows can leave it out. Any other path must exist
  // in the scene.
  Collider* ColliderOf(const char* path) { return path ? scene.Find(path)->GetComponent<Collider>() : nullptr; }
};

TEST_F(RaycastTest, MeetsTheNearestLiveColliderOnTheMaskWithinReach) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr engine::LayerMask kDefault = engine::DefaultRaycastLayers;
  const glm::vec3 fwd(0, 0, 1);
  const glm::vec3 down(0, -1, 0);
  struct Case {
    const char* name;
    glm::vec3 origin;
    glm::vec3 direction;
    float maxDistance;
    engine::LayerMask mask;
    // Path of an object whose one collider is skipped.
    const char* ignore;
    // Path of an object with a Rigidbody. Every collider attached to that body is skipped, as the
    // cab is when the taxi is named.
    const char* ignoreBody;
    const char* expected;  // path of the object met, or null for nothing
    float distance;
    glm::vec3 normal;
  };
  // Distances run from the origin to the surface: from z = -5 to Near's face at 1.5 is 6.5, to
  // Hidden's at 3.5 is 8.5, to Far's sphere at 5.5 is 10.5. A reach equal to the distance still
  // counts. An origin inside a collider meets it at distance 0, with a normal pointing back along
  // the ray.
  for (const Case& c : {
           Case{"nearest of several", {0, 0, -5}, fwd, kInf, kDefault, nullptr, nullptr, "Near", 6.5f, -fwd},
           Case{"direction need not be unit", {0, 0, -5}, {0, 0, 3}, kInf, kDefault, nullptr, nullptr, "Near", 6.5f,
                -fwd},
           Case{"only the Ignore Raycast layer", {0, 0, -5}, fwd, kInf, engine::LayerBit(2), nullptr, nullptr,
                "Hidden", 8.5f, -fwd},
           Case{"only layer 8: a sphere", {0, 0, -5}, fwd, kInf, engine::LayerBit(8), nullptr, nullptr, "Far", 10.5f,
                -fwd},
           Case{"ignoring the nearest passes Ignore Raycast by default", {0, 0, -5}, fwd, kInf, kDefault, "Near",
                nullptr, "Far", 10.5f, -fwd},
           Case{"every layer, ignoring the nearest", {0, 0, -5}, fwd, kInf, engine::AllLayers, "Near", nullptr,
                "Hidden", 8.5f, -fwd},
           Case{"short of the nearest", {0, 0, -5}, fwd, 6.4f, kDefault, nullptr, nullptr, nullptr, 0, {}},
           Case{"reach exactly to the surface", {0, 0, -5}, fwd, 6.5f, kDefault, nullptr, nullptr, "Near", 6.5f,
                -fwd},
           Case{"origin inside", {0, 0, 2.2f}, fwd, kInf, kDefault, nullptr, nullptr, "Near", 0.0f, -fwd},
           Case{"origin inside the ignored one", {0, 0, 2.2f}, fwd, kInf, kDefault, "Near", nullptr, "Far", 3.3f,
                -fwd},
           Case{"pointing away", {0, 0, -5}, -fwd, kInf, kDefault, nullptr, nullptr, nullptr, 0, {}},
           Case{"down through the taxi meets its cab", {10, 2, 0}, down, kInf, kDefault, nullptr, nullptr,
                "Taxi/Cab", 1.0f, -down},
           Case{"down through the taxi, skipping its body", {10, 2, 0}, down, kInf, kDefault, nullptr, "Taxi",
                "Road", 2.9f, -down},
           Case{"down through the taxi, skipping its cab", {10, 2, 0}, down, kInf, kDefault, "Taxi/Cab", nullptr,
                "Road", 2.9f, -down},
           Case{"turned box is long along z", {20, 0, -10}, fwd, kInf, kDefault, nullptr, nullptr, "Turned", 8.0f,
                -fwd},
           Case{"turned box is thin along x", {25, 0, 0}, {-1, 0, 0}, kInf, kDefault, nullptr, nullptr, "Turned",
                4.5f, {1, 0, 0}},
           Case{"beside the turned box", {20.6f, 0, -10}, fwd, kInf, kDefault, nullptr, nullptr, nullptr, 0, {}},
       }) {
    SCOPED_TRACE(c.name);
    engine::RaycastHit hit;
    const Collider* ignore = ColliderOf(c.ignore);
    const Rigidbody* ignoreBody = c.ignoreBody ? scene.Find(c.ignoreBody)->GetComponent<Rigidbody>() : nullptr;
    const bool met = PhysicsWorld::Of(scene).Raycast({c.origin, c.direction}, hit, c.maxDistance, c.mask, ignore,
                                                     ignoreBody);
    ASSERT_EQ(met, c.expected != nullptr);
    // The hit is only looked at when something was met.
    if (!met) continue;
    EXPECT_EQ(hit.collider, ColliderOf(c.expected));
    // The transform is the collider's own, so a hit on the cab gives the cab and not the taxi
    // above it.
    EXPECT_EQ(hit.transform, &hit.collider->GetTransform());
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    // Distance is measured in world units, so the direction is normalized here before it is
    // multiplied.
    EXPECT_LT(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.distance)), 1e-4f);
    EXPECT_LT(glm::length(hit.normal - c.normal), 1e-4f);
  }
}

TEST_F(RaycastTest, ColliderOutOfTheWorldIsNotMet) {
  engine::RaycastHit hit;
  ColliderOf("Near")->SetEnabled(false);
  ASSERT_TRUE(engine::Raycast(scene, {0, 0, -5}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, ColliderOf("Far"));
  // Enabled again first, so that in the next check only the inactive object keeps Near out of the
  // ray's way.
  ColliderOf("Near")->SetEnabled(true);
  scene.Find("Near")->SetActive(false);
  ASSERT_TRUE(engine::Raycast(scene, {0, 0, -5}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, ColliderOf("Far"));
  scene.Find("Near")->SetActive(true);
  scene.Destroy(*scene.Find("Near"));
  ASSERT_TRUE(engine::Raycast(scene, {0, 0, -5}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, ColliderOf("Far")) << "destroyed, though not yet removed";
}

/// A main camera at z = -10 looking along +z at boxes: "Front" at the origin with "Back", a
/// larger one, behind it; "Side" to the right; "Veiled" on the Ignore Raycast layer to the left,
/// in the way of "Behind".
class TapTest : public PhysicsTest {
 protected:
  void SetUp() override {
    // The size is set before any test turns world positions into screen positions.
    scene.GetScreen() = {540, 960};
    WorldObject& eye = scene.CreateObject("Camera");
    eye.GetTransform().SetPosition({0, 0, -10});
    camera = &eye.AddComponent<engine::Camera>();
    camera->isMain = true;
    Lot("Front", {0, 0, 0});
    // A second listener on the same object as the working one. Being disabled it must stay silent,
    // so its label appears in none of the expected logs.
    scene.Find("Front")->AddComponent<Listener>(log, "Front's disabled listener").SetEnabled(false);
    Lot("Back", {0, 0, 5}, glm::vec3(3));
    Lot("Side", {3, 0, 0});
    Lot("Veiled", {-2, 0, 0}).SetLayer(engine::Layers::IgnoreRaycast);
    Lot("Behind", {-3, 0, 4});
    driver.Step();
  }

  // Drops the depth and keeps the pixel position, so tests can aim at world points.
  glm::vec2 OnScreen(glm::vec3 world) const { return glm::vec2(camera->WorldToScreenPoint(world)); }

  /// Presses at `p` for one frame and lifts in the next; the log of both frames.
  Log PressAt(glm::vec2 p) {
    // Earlier entries are dropped, so the returned log holds the press and release frames only.
    log.clear();
    driver.Down(p);
    driver.Step();
    driver.Up(p);
    driver.Step();
    return log;
  }

  engine::Camera* camera = nullptr;
};

TEST_F(TapTest, NearestColliderUnderThePointerIsTapped) {
  struct Case {
    const char* name;
    glm::vec3 aimedAt;
    Log expected;
  };
  // Rays start at z = -10. The one aimed at (0, 1.2, 5) is at y = 0.8 when it passes z = 0, above
  // Front's top at 0.5, and meets Back, which reaches 1.5. The one aimed at Behind crosses z = 0
  // at about x = -2.1, inside Veiled, which must let it through.
  for (const Case& c : {Case{"front hides back", {0, 0, 0}, {"Front tap"}},
                        Case{"to the side", {3, 0, 0}, {"Side tap"}},
                        Case{"over the front, onto the back", {0, 1.2f, 5}, {"Back tap"}},
                        Case{"through the Ignore Raycast layer", {-3, 0, 4}, {"Behind tap"}},
                        Case{"nothing there", {0, 4, 0}, {}}}) {
    EXPECT_EQ(PressAt(OnScreen(c.aimedAt)), c.expected) << c.name;
  }
}

TEST_F(TapTest, OnlyTheFrameThePointerWentDownTaps) {
  const glm::vec2 front = OnScreen({0, 0, 0});
  // Puts the pointer over the box without pressing, so position alone is shown not to tap.
  driver.Move(front);
  driver.Step();
  EXPECT_THAT(log, IsEmpty()) << "no press, no tap";
  driver.Down(front);
  driver.Step(3);
  EXPECT_THAT(log, ElementsAre("Front tap")) << "held frames do not tap again";
  driver.Up(front);
  driver.Step();
  EXPECT_THAT(log, ElementsAre("Front tap"));
  // A second press after the release taps again, so a tap is tied to each press and not to the
  // first one only.
  driver.Down(front);
  driver.Step();
  EXPECT_THAT(log, ElementsAre("Front tap", "Front tap"));
}

TEST_F(TapTest, InterfaceOverTheColliderDoesNotBlockTheTap) {
  WorldObject& root = scene.CreateObject("Canvas");
  root.SetLayer(engine::Layers::Interface);
  root.AddComponent<engine::RectTransform>();
  root.AddComponent<engine::Canvas>();
  WorldObject& panel = scene.CreateObject("Panel", &root);
  panel.SetLayer(engine::Layers::Interface);
  // Anchors from corner to corner stretch the panel over the whole canvas, so it lies under any
  // screen point pressed.
  panel.AddComponent<engine::RectTransform>().SetAnchors({0, 0}, {1, 1});
  panel.AddComponent<engine::Image>();
  int clicks = 0;
  panel.AddComponent<engine::Button>().onClick.Add(engine::Delegate<void()>::Keyed(&clicks, [&] { ++clicks; }));
  driver.Step();
  const glm::vec2 front = OnScreen({0, 0, 0});
  const auto hits = scene.System<engine::EventSystem>().RaycastAll(front);
  // Confirms the setup first: if the panel were not on top at this point, the tap below would
  // prove nothing.
  ASSERT_FALSE(hits.empty());
  ASSERT_EQ(hits.front().object, &panel) << "the panel covers the front box";

  EXPECT_THAT(PressAt(front), ElementsAre("Front tap"));
  EXPECT_EQ(clicks, 1) << "and the interface still gets its click";
}

TEST_F(TapTest, NoMainCameraNoTap) {
  camera->isMain = false;
  // The camera is still there and still converts the position. Only its main flag is off, and that
  // alone must stop the tap.
  EXPECT_THAT(PressAt(OnScreen({0, 0, 0})), IsEmpty());
}

TEST(Physics, SceneDataNamesTheCollidersAndTheBodyWithTheirFields) {
  // Needed before loading, so that the loader can resolve the component type names in the text.
  engine::RegisterPhysicsComponents();
  engine::Scene scene;
  engine::SceneLoader::LoadText(scene, R"({"objects": [
    {"name": "Lot", "components": [
      {"type": "BoxCollider", "isTrigger": false, "center": [0, 1, 0], "size": [2, 3, 4]}]},
    {"name": "Star", "position": [0, 1, 0], "components": [
      {"type": "Rigidbody", "isKinematic": false},
      {"type": "SphereCollider", "center": [0, 0.5, 0], "radius": 0.25}]}
  ]})",
                                "physics.json");
  const auto* box = scene.Find("Lot")->GetComponent<BoxCollider>();
  const auto* ball = scene.Find("Star")->GetComponent<SphereCollider>();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(ball, nullptr);
  EXPECT_FALSE(box->isTrigger);
  EXPECT_EQ(box->center, glm::vec3(0, 1, 0));
  EXPECT_EQ(box->size, glm::vec3(2, 3, 4));
  EXPECT_FLOAT_EQ(ball->radius, 0.25f);
  EXPECT_EQ(ball->center, glm::vec3(0, 0.5f, 0));
  EXPECT_FALSE(scene.Find("Star")->GetComponent<Rigidbody>()->isKinematic);
  // A collider finds the body on its own object; the lot has none and gives null.
  EXPECT_EQ(ball->AttachedBody(), scene.Find("Star")->GetComponent<Rigidbody>());
  EXPECT_EQ(box->AttachedBody(), nullptr);
  // The box covers y from -0.5 to 2.5 and the ball sits at 1.5, its object's 1 plus the offset
  // 0.5. The answer comes from the shapes alone, without a frame being run.
  EXPECT_TRUE(ball->Overlaps(*box));
}

}  // namespace
