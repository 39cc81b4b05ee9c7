/*
 * Checks how a scene copies an object with its children and components, and how handles to a copy
 * behave once it is destroyed. A small component lists its copied fields in a table and counts its
 * own wake-ups, which lets the tests tell copied data from state that starts afresh. The fixture
 * wires a parent, its child and an outside object together with references in several directions,
 * then begins the scene. The tests clone from that template and compare the copy with it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/scene/ComponentRegistry.h"

namespace {

/// A component with one designer field of each reference kind, and some run-time state.
class Part : public engine::Component {
 public:
  int count = 0;
  std::string label;
  engine::WorldObject* target = nullptr;
  engine::Transform* anchor = nullptr;
  Part* partner = nullptr;
  std::vector<engine::WorldObject*> stops;

  int awakes = 0;  // run-time state: never copied
  // Starts at -1 so that a wake-up that never ran cannot be mistaken for one that saw a count of
  // 0.
  int countAtAwake = -1;

  // Only the fields named in this table reach a clone. A field left out, such as awakes, keeps its
  // initial value there, so a new designer field must be added here to be copied.
  static void Describe(engine::FieldTable<Part>& t) {
    t.Field("count", &Part::count)
        .Field("label", &Part::label)
        .Field("target", &Part::target)
        .Field("anchor", &Part::anchor)
        .Field("partner", &Part::partner)
        .Field("stops", &Part::stops);
  }

 protected:
  void Awake() override {
    ++awakes;
    countAtAwake = count;
  }
};

// Not registered with the registry here, so that a clone containing it must be refused.
class Unregistered : public engine::Component {};

class Clone : public ::testing::Test {
 protected:
  // Runs once before the tests of this suite. Cloning throws for a component type the registry
  // does not know, so registration has to come before the first Instantiate.
  static void SetUpTestSuite() { engine::ComponentRegistry::Global().Register<Part>("CloneTest.Part"); }

  Clone()
      : road(scene.CreateObject("Road")),
        car(scene.CreateObject("Car")),
        wheel(scene.CreateObject("Wheel", &car)),
        carPart(car.AddComponent<Part>()),
        wheelPart(wheel.AddComponent<Part>()) {
    car.SetTag("Vehicle");
    car.SetLayer(8);
    car.GetTransform().SetLocalPosition({1, 2, 3});
    wheel.GetTransform().SetLocalScale(glm::vec3(0.5f));
    carPart.count = 3;
    carPart.label = "red";
    carPart.target = &wheel;
    carPart.anchor = &road.GetTransform();
    carPart.partner = &wheelPart;
    // Covers an entry inside the cloned subtree, one outside it and a null in a single list.
    carPart.stops = {&wheel, &road, nullptr};
    wheelPart.partner = &carPart;  // each points at the other, whichever is copied first
    wheelPart.target = &car;
    scene.Begin();
  }

  // Members are initialised in this order, whatever the constructor's list says: the scene must
  // exist before its objects, the car before the wheel that is parented to it, and both before
  // their parts.
  engine::Scene scene;
  engine::WorldObject& road;
  engine::WorldObject& car;
  engine::WorldObject& wheel;
  Part& carPart;
  Part& wheelPart;
};

TEST_F(Clone, CopiesObjectsAndDesignerFields) {
  carPart.SetEnabled(false);
  // A value no wake-up could produce here: if the counter were copied, the clone would end at 100
  // instead of 1.
  carPart.awakes = 99;
  engine::WorldObject& copy = scene.Instantiate(car);
  EXPECT_EQ(copy.Name(), "Car");
  EXPECT_EQ(copy.Tag(), "Vehicle");
  EXPECT_EQ(copy.Layer(), 8);
  EXPECT_EQ(copy.GetTransform().LocalPosition(), glm::vec3(1, 2, 3));
  ASSERT_EQ(copy.GetTransform().ChildCount(), 1u);
  engine::WorldObject& copyWheel = copy.GetTransform().Child(0)->Object();
  EXPECT_EQ(copyWheel.Name(), "Wheel");
  EXPECT_EQ(copyWheel.GetTransform().LocalScale(), glm::vec3(0.5f));

  const Part* p = copy.GetComponent<Part>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 3);
  EXPECT_EQ(p->label, "red");
  EXPECT_FALSE(p->Enabled());
  // The count is 1 although the copied component is disabled, so Awake depends on the object being
  // active and not on the component's enabled flag.
  EXPECT_EQ(p->awakes, 1) << "run-time state starts fresh; the clone's own Awake ran";
}

TEST_F(Clone, ReferencesIntoTheTemplatePointIntoTheCloneAndOthersStay) {
  engine::WorldObject& copy = scene.Instantiate(car);
  engine::WorldObject& copyWheel = copy.GetTransform().Child(0)->Object();
  const Part& p = *copy.GetComponent<Part>();
  const Part& w = *copyWheel.GetComponent<Part>();

  EXPECT_EQ(p.target, &copyWheel);
  EXPECT_EQ(p.anchor, &road.GetTransform());
  // The two parts refer to each other, so whichever is filled first points at a counterpart that
  // must already have been created. Objects and components therefore have to exist before
  // references are translated.
  EXPECT_EQ(p.partner, &w);
  EXPECT_EQ(p.stops, (std::vector<engine::WorldObject*>{&copyWheel, &road, nullptr}));
  EXPECT_EQ(w.partner, &p);
  EXPECT_EQ(w.target, &copy);
  // The template is untouched.
  EXPECT_EQ(carPart.target, &wheel);
  EXPECT_EQ(wheelPart.partner, &carPart);
}

TEST_F(Clone, ActiveCloneAwakesAtOnceWithItsFieldsInPlace) {
  const Part& p = *scene.Instantiate(car).GetComponent<Part>();
  EXPECT_EQ(p.awakes, 1);
  // Awake recorded 3, not the initial 0, which shows that the fields were filled in before it ran.
  EXPECT_EQ(p.countAtAwake, 3);
  EXPECT_EQ(carPart.awakes, 1) << "the template does not wake again";
}

TEST_F(Clone, InactiveCloneAwakesAtItsActivation) {
  // The wheel's own inactive flag is copied with it. The root of the copy is active and wakes
  // during Instantiate, while the wheel's part waits.
  wheel.SetActive(false);
  engine::WorldObject& copy = scene.Instantiate(car);
  engine::WorldObject& copyWheel = copy.GetTransform().Child(0)->Object();
  EXPECT_FALSE(copyWheel.ActiveSelf());
  EXPECT_EQ(copy.GetComponent<Part>()->awakes, 1);
  EXPECT_EQ(copyWheel.GetComponent<Part>()->awakes, 0);

  copyWheel.SetActive(true);
  EXPECT_EQ(copyWheel.GetComponent<Part>()->awakes, 1);
}

TEST_F(Clone, CloneUnderAParentKeepsItsLocalValues) {
  // Only the wheel is the template here, so "inside" means the wheel's subtree, even though its
  // parent is part of the same scene.
  engine::WorldObject& copy = scene.Instantiate(wheel, &road);
  EXPECT_EQ(copy.GetTransform().Parent(), &road.GetTransform());
  EXPECT_EQ(copy.GetTransform().LocalScale(), glm::vec3(0.5f));
  EXPECT_EQ(copy.GetComponent<Part>()->target, &car) << "the template's parent is outside the clone";
}

TEST_F(Clone, UnregisteredComponentStopsTheCloneBeforeAnythingIsMade) {
  // The unknown component sits on the child, not on the object being cloned, so the whole subtree
  // has to be checked before the first object is created. A check made during copying would leave
  // a half-built car in the scene.
  wheel.AddComponent<Unregistered>();
  const std::size_t before = scene.Objects().size();
  EXPECT_THROW(scene.Instantiate(car), std::logic_error);
  EXPECT_EQ(scene.Objects().size(), before);
}

TEST_F(Clone, HandleReadsNullFromTheMomentOfDestroy) {
  engine::Handle<engine::WorldObject> handle = scene.Instantiate(car).GetHandle();
  engine::Handle<engine::WorldObject> wheelHandle = handle->GetTransform().Child(0)->Object().GetHandle();
  ASSERT_TRUE(handle);
  // Destroy takes effect in two stages. Handles to the object and its children read null
  // immediately, while the objects stay in the scene's list: 3 from the fixture plus 2 cloned make
  // 5. The next step removes the cloned pair and leaves 3.
  scene.Destroy(*handle.Get());
  EXPECT_FALSE(handle);
  EXPECT_EQ(wheelHandle.Get(), nullptr) << "the subtree goes with it";
  EXPECT_EQ(scene.Objects().size(), 5u) << "removal waits for the end of the frame";
  scene.Step(0.1f);
  EXPECT_EQ(scene.Objects().size(), 3u);
}

}  // namespace
