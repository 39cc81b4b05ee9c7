/*
 * Fixes the order in which a scene calls its components, systems, routines, tweens and store.
 * Recorder components write one line for each hook to a shared log, and the tests compare that log
 * with the expected sequence after Begin, Step, Destroy or Shutdown. Callbacks attached with On
 * let a test act from inside a hook, for instance destroying an object during Update. Most tests
 * call Begin, empty the log with Take and then run the frames they care about. The last tests
 * cover component lookup and the arithmetic of frame time and fixed steps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/core/Scene.h"
#include "engine/core/SceneSystem.h"
#include "engine/store/KeyValueStore.h"
#include "engine/routine/Routine.h"
#include "engine/tween/Tweens.h"
#include "tests/engine/Recorder.h"

namespace {

using enginetest::Log;
using enginetest::Only;
using enginetest::Recorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Lifecycle : public ::testing::Test {
 protected:
  // An empty label falls back to the object's name; a second recorder on one object needs its own
  // label to be told apart in the log.
  Recorder& Record(engine::WorldObject& o, std::string label = {}) {
    return o.AddComponent<Recorder>(log, label.empty() ? o.Name() : std::move(label));
  }
  Recorder& Make(const std::string& name, engine::WorldObject* parent = nullptr) {
    return Record(scene.CreateObject(name, parent));
  }
  // Empties the log as it hands it over, so an expectation covers just what happened since the
  // previous Take.
  Log Take() { return std::exchange(log, {}); }

  Log log;  // outlives the scene, whose shutdown still writes to it
  engine::Scene scene;
};

TEST_F(Lifecycle, LoadedSceneAwakesEverythingThenStartsOnceThenUpdatesInCreationOrder) {
  Recorder& a1 = Make("A");
  Record(a1.Object(), "A2");
  Make("B");
  Make("C", &a1.Object());  // made last, but sits under A in the hierarchy

  scene.Begin();
  EXPECT_THAT(Take(), ElementsAre("A.Awake", "A.OnEnable", "A2.Awake", "A2.OnEnable", "B.Awake", "B.OnEnable",
                                  "C.Awake", "C.OnEnable"));

  // A frame of 0.1 s also runs fixed and late updates, which Only filters out below. Awake stays
  // in the filter to show that it doesn't run again.
  scene.Step(0.1f);
  scene.Step(0.1f);
  EXPECT_THAT(Only(Take(), {"Awake", "Start", "Update"}),
              ElementsAre("A.Start", "A2.Start", "B.Start", "C.Start",      //
                          "A.Update", "A2.Update", "B.Update", "C.Update",  //
                          "A.Update", "A2.Update", "B.Update", "C.Update"));
}

// The line is taken by value because the coroutine outlives the call; a reference to a temporary
// would dangle by the time the routine resumes.
engine::Routine LogNextFrame(Log* log, std::string line) {
  co_await engine::NextFrame();
  log->push_back(std::move(line));
}

/// One object with a routine, a tween and a destroy in its late tick, woken, then exactly one
/// fixed step's frame run: the log then holds one line for each phase of that frame.
void LogOneFrameOfEveryPhase(engine::Scene& scene, Log& log, Recorder& r, float& value) {
  // Started during Begin, so the wait for the next frame ends inside the single Step below.
  r.On("Awake", [&] { r.StartRoutine(LogNextFrame(&log, "routine.Resume")); });
  // Destroy only marks the object here; its OnDisable and OnDestroy come later in the same frame,
  // which puts the removal phase into the log.
  r.On("LateUpdate", [&] { scene.Destroy(r.Object()); });
  engine::DoFloat(
      scene.Tweens(), &value, nullptr, [&] { return value; },
      [&](float v) {
        value = v;
        log.push_back("tween.Advance");
      },
      1.0f, 1.0f);
  scene.Begin();
  // Drops the Awake and OnEnable lines from Begin, leaving the frame alone in the log.
  log.clear();
  // A frame of exactly one fixed step gives one FixedUpdate line; a longer one could repeat it and
  // break the expected sequence.
  scene.Step(engine::Scene::kFixedStep);
}

TEST_F(Lifecycle, FrameRunsItsPhasesInOrder) {
  float value = 0.0f;
  LogOneFrameOfEveryPhase(scene, log, Make("R"), value);
  EXPECT_THAT(Take(), ElementsAre("R.Start", "R.FixedUpdate", "R.Update", "routine.Resume", "tween.Advance",
                                  "R.LateUpdate", "R.OnDisable", "R.OnDestroy"));
}

/// A scene system that logs every hook the frame calls on it.
class RecordingSystem final : public engine::SceneSystem {
 public:
  explicit RecordingSystem(engine::Scene&) {}
  // Set after the scene hands out the system, so hooks called before that are skipped by the null
  // check in Write.
  Log* log = nullptr;
  void AfterFixedStep(float) override { Write("system.AfterFixedStep"); }
  void Taps() override { Write("system.Taps"); }
  void InterfaceEvents() override { Write("system.InterfaceEvents"); }
  void Late() override { Write("system.Late"); }
  void Render() override { Write("system.Render"); }
  void ObjectRemoved(engine::WorldObject&) override { Write("system.ObjectRemoved"); }

 private:
  void Write(const char* line) {
    if (log != nullptr) log->push_back(line);
  }
};

/// A store that logs its commits.
class RecordingStore final : public engine::KeyValueStore {
 public:
  explicit RecordingStore(Log& log) : _log(log) {}
  bool HasKey(std::string_view) const override { return false; }
  std::optional<std::string> GetString(std::string_view) const override { return std::nullopt; }
  void SetString(std::string_view, std::string_view) override {}
  void Remove(std::string_view) override {}
  std::vector<std::string> Keys() const override { return {}; }
  void Save() override {}
  // Logs on each call, even with nothing to write, so the log shows where in the frame the commit
  // is asked for.
  bool CommitPending() override {
    _log.push_back("store.CommitPending");
    return true;
  }

 private:
  Log& _log;
};

TEST_F(Lifecycle, EveryPhaseOfTheFrameHasItsPlaceAmongTheSystemsAndTheStore) {
  // The whole frame in one log: moving any phase (taps and interface events included) breaks it.
  RecordingStore store(log);
  scene.SetStore(&store);
  scene.System<RecordingSystem>().log = &log;
  float value = 0.0f;
  LogOneFrameOfEveryPhase(scene, log, Make("R"), value);
  EXPECT_THAT(Take(), ElementsAre("R.Start", "R.FixedUpdate", "system.AfterFixedStep", "system.Taps",
                                  "system.InterfaceEvents", "R.Update", "routine.Resume", "tween.Advance",
                                  "R.LateUpdate", "system.Late", "R.OnDisable", "R.OnDestroy", "system.ObjectRemoved",
                                  "system.Render", "store.CommitPending"));
  // The store is a local and dies before the fixture's scene. The scene is shut down while the
  // store still exists and then detached, so it keeps no pointer to a dead object.
  scene.Shutdown();
  scene.SetStore(nullptr);
}

TEST_F(Lifecycle, LateUpdateSeesThisFramesTweenValues) {
  Recorder& r = Make("R");
  engine::Transform& t = r.GetTransform();
  // Linear over one unit in one second makes the position equal the elapsed time: 0.25 after a
  // frame of 0.25 s.
  engine::DoLocalMoveAxis(t, 0, 1.0f, 1.0f).SetEase(engine::Ease::Linear);
  float inUpdate = -1.0f, inLate = -1.0f;
  r.On("Update", [&] { inUpdate = t.LocalPosition().x; });
  r.On("LateUpdate", [&] { inLate = t.LocalPosition().x; });

  scene.Step(0.25f);
  // Tweens advance between Update and LateUpdate, so Update still reads the value from before this
  // frame.
  EXPECT_FLOAT_EQ(inUpdate, 0.0f);
  EXPECT_FLOAT_EQ(inLate, 0.25f);
}

TEST_F(Lifecycle, InactiveObjectAwakesAtItsFirstActivation) {
  Recorder& hidden = Make("Hidden");
  hidden.Object().SetActive(false);
  Recorder& parent = Make("Parent");
  parent.Object().SetActive(false);
  // The child is active itself; its inactive parent is what keeps it asleep.
  Make("Child", &parent.Object());

  scene.Begin();
  scene.Step(0.1f);
  EXPECT_THAT(Take(), IsEmpty());

  hidden.Object().SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("Hidden.Awake", "Hidden.OnEnable"));

  parent.Object().SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("Parent.Awake", "Parent.OnEnable", "Child.Awake", "Child.OnEnable"));

  // Later activations only enable.
  parent.Object().SetActive(false);
  parent.Object().SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("Parent.OnDisable", "Child.OnDisable", "Parent.OnEnable", "Child.OnEnable"));

  scene.Step(0.1f);
  // Activation between frames ran Awake and OnEnable at once, but Start waited for this Step.
  EXPECT_THAT(Only(Take(), {"Start"}), ElementsAre("Hidden.Start", "Parent.Start", "Child.Start"));
}

TEST_F(Lifecycle, EnableHooksFollowSetActiveAndSetEnabled) {
  Recorder& r = Make("R");
  scene.Begin();
  Take();

  r.SetEnabled(false);
  // Repeating the call changes nothing, so a single OnDisable is logged.
  r.SetEnabled(false);
  EXPECT_THAT(Take(), ElementsAre("R.OnDisable"));
  r.SetEnabled(true);
  EXPECT_THAT(Take(), ElementsAre("R.OnEnable"));

  r.Object().SetActive(false);
  EXPECT_THAT(Take(), ElementsAre("R.OnDisable"));
  r.SetEnabled(false);  // already not live: nothing to report
  // The object is active again but the component is still disabled. OnEnable needs both flags, so
  // it comes with the SetEnabled below.
  r.Object().SetActive(true);
  EXPECT_THAT(Take(), IsEmpty());
  r.SetEnabled(true);
  EXPECT_THAT(Take(), ElementsAre("R.OnEnable"));
}

TEST_F(Lifecycle, DisabledComponentAwakesButStartsAndUpdatesOnlyOnceEnabled) {
  Recorder& r = Make("R");
  r.SetEnabled(false);
  scene.Begin();
  scene.Step(0.1f);
  // Awake depends on the object being active, not on the component being enabled; OnEnable, Start
  // and Update wait.
  EXPECT_THAT(Take(), ElementsAre("R.Awake"));

  r.SetEnabled(true);
  scene.Step(0.1f);
  EXPECT_THAT(Only(Take(), {"OnEnable", "Start", "Update"}), ElementsAre("R.OnEnable", "R.Start", "R.Update"));
}

TEST_F(Lifecycle, DestroyHooksRunAtTheEndOfTheFrameWithEveryObjectReadable) {
  Recorder& a = Make("A");
  Recorder& b = Make("B");
  Recorder& c = Make("C");
  // A destroys itself and B before B's turn, so B.Update and the LateUpdate of both are missing
  // from the log, while both objects still count as present until the frame ends.
  a.On("Update", [&] {
    scene.Destroy(a.Object());
    scene.Destroy(b.Object());
    EXPECT_EQ(scene.Objects().size(), 3u) << "removal waits for the end of the frame";
  });
  // Each destroy hook of the batch still finds the other destroyed object whole.
  a.On("OnDestroy", [&] {
    EXPECT_EQ(b.Object().GetComponent<Recorder>(), &b);
    EXPECT_EQ(scene.Find("C"), &c.Object());
  });
  b.On("OnDestroy", [&] { EXPECT_EQ(a.Object().Name(), "A"); });

  scene.Begin();
  Take();
  scene.Step(0.1f);
  // The hooks go object by object: A gets OnDisable and OnDestroy before B gets either.
  EXPECT_THAT(
      Only(Take(), {"Update", "LateUpdate", "OnDisable", "OnDestroy"}),
      ElementsAre("A.Update", "C.Update", "C.LateUpdate", "A.OnDisable", "A.OnDestroy", "B.OnDisable", "B.OnDestroy"));
  ASSERT_EQ(scene.Objects().size(), 1u);
  EXPECT_EQ(scene.Objects()[0]->Name(), "C");
}

TEST_F(Lifecycle, ObjectDestroyedByADestroyHookGetsItsOwnHookBeforeRemoval) {
  Recorder& a = Make("A");
  Recorder& b = Make("B");
  // Marks b while the batch of destroyed objects is being worked through. It must still be handled
  // in this frame, hook first, and not removed silently or left for the next one.
  a.On("OnDestroy", [&] { scene.Destroy(b.Object()); });
  b.On("OnDestroy", [&] { EXPECT_EQ(b.Object().Name(), "B"); });

  scene.Begin();
  scene.Destroy(a.Object());
  Take();
  scene.Step(0.1f);
  EXPECT_THAT(Only(Take(), {"OnDestroy"}), ElementsAre("A.OnDestroy", "B.OnDestroy"));
  EXPECT_TRUE(scene.Objects().empty());
}

TEST_F(Lifecycle, DestroyingAParentDestroysItsSubtree) {
  Recorder& parent = Make("Parent");
  Make("Child", &parent.Object());
  scene.Begin();
  Take();

  scene.Destroy(parent.Object());
  scene.Step(0.1f);
  // One Destroy reaches the child as well, and the parent's hook runs before the child's.
  EXPECT_THAT(Only(Take(), {"OnDestroy"}), ElementsAre("Parent.OnDestroy", "Child.OnDestroy"));
  EXPECT_TRUE(scene.Objects().empty());
}

TEST_F(Lifecycle, ShutdownRunsTheDestroyHookOfEveryAwokenComponentWithTheSceneReadable) {
  Recorder& live = Make("Live");
  // Never active, so it never awakes and gets no destroy hook, yet it can still be found while the
  // hooks of the others run.
  Make("Sleeping").Object().SetActive(false);
  Recorder& wasActive = Make("WasActive");
  Recorder& disabled = Make("Disabled");
  live.On("OnDestroy", [&] { EXPECT_NE(scene.Find("Sleeping"), nullptr); });

  scene.Begin();
  scene.Step(0.1f);
  // Both of these get their OnDisable now, before Take. At shutdown only Live is still enabled, so
  // it alone logs OnDisable there.
  wasActive.Object().SetActive(false);
  disabled.SetEnabled(false);
  Take();

  scene.Shutdown();
  EXPECT_THAT(Take(), ElementsAre("Live.OnDisable", "Live.OnDestroy", "WasActive.OnDestroy", "Disabled.OnDestroy"));
  // A second shutdown must not repeat any hook.
  scene.Shutdown();
  EXPECT_THAT(Take(), IsEmpty());
}

TEST_F(Lifecycle, NeverAwokenComponentNeverGetsADestroyHook) {
  Recorder& swept = Make("Swept");
  swept.Object().SetActive(false);
  Make("AtShutdown").Object().SetActive(false);
  scene.Begin();

  // The two sleeping objects leave by different ways: this one through the removal at the end of a
  // frame, the other through Shutdown.
  scene.Destroy(swept.Object());
  scene.Step(0.1f);
  scene.Shutdown();
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(Lifecycle, ComponentAddedAfterBeginAwakesAtOnceAndStartsNextFrame) {
  Recorder& host = Make("Host");
  host.On("Update", [&] {
    // The frame count is 1 during the first Step, so the component is added once and not on each
    // update.
    if (scene.FrameCount() == 1) Record(host.Object(), "Late");
  });
  scene.Begin();
  Take();

  scene.Step(0.1f);
  // Late awakes right inside Host's Update but gets neither Start nor Update in that frame.
  EXPECT_THAT(Only(Take(), {"Awake", "Start", "Update"}), ElementsAre("Host.Start", "Host.Update", "Late.Awake"));
  scene.Step(0.1f);
  EXPECT_THAT(Only(Take(), {"Start", "Update"}), ElementsAre("Late.Start", "Host.Update", "Late.Update"));
}

TEST_F(Lifecycle, ComponentLookupSeesComponentsAddedAfterAMissAndManyTypesAtOnce) {
  struct A : engine::Component {};
  struct B : engine::Component {};
  struct C : engine::Component {};
  struct D : engine::Component {};
  struct E : engine::Component {};
  // Lets a lookup by base type be checked against a component of a derived type.
  struct DerivedA : A {};
  engine::WorldObject& o = scene.CreateObject("Host");
  EXPECT_EQ(o.GetComponent<A>(), nullptr);
  DerivedA& a = o.AddComponent<DerivedA>();
  EXPECT_EQ(o.GetComponent<A>(), &a) << "a miss is not kept past an added component";
  B& b = o.AddComponent<B>();
  C& c = o.AddComponent<C>();
  D& d = o.AddComponent<D>();
  // More types asked in turn than there are kept answers.
  for (int round = 0; round < 3; ++round) {
    // The miss is asked for in each round too, so neither a remembered miss nor a remembered hit
    // may leak into the answer for another type.
    EXPECT_EQ(o.GetComponent<E>(), nullptr);
    EXPECT_EQ(o.GetComponent<D>(), &d);
    EXPECT_EQ(o.GetComponent<C>(), &c);
    EXPECT_EQ(o.GetComponent<B>(), &b);
    EXPECT_EQ(o.GetComponent<A>(), &a);
    EXPECT_EQ(o.GetComponent<DerivedA>(), &a);
  }
  E& e = o.AddComponent<E>();
  EXPECT_EQ(o.GetComponent<E>(), &e);
  EXPECT_EQ(o.GetComponent<engine::Component>(), &a) << "the first of its type";
}

TEST_F(Lifecycle, FrameTimeIsClampedThenScaledAndFixedStepsCatchUpAtMostEight) {
  struct Case {
    float realDt, timeScale;
    float dt;
    int fixedSteps;
  };
  // The real time is first cut to 1/3 s and then scaled, so 1 s at scale 2 gives 2/3 and not 1/3.
  // The counts fit a fixed step of 0.02 s: 0.1 s at scale 0.5 is 0.05 s, which makes 2 steps with
  // 0.01 s left over. A third of a second would hold 16 steps, and the limit stops it at 8.
  const Case cases[] = {
      {0.02f, 1.0f, 0.02f, 1}, {0.01f, 1.0f, 0.01f, 0},      {0.1f, 1.0f, 0.1f, 5},
      {0.1f, 0.5f, 0.05f, 2},  {1.0f, 1.0f, 1.0f / 3.0f, 8}, {1.0f, 2.0f, 2.0f / 3.0f, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame of " << c.realDt << " s at time scale " << c.timeScale);
    // A new scene for each case, so no leftover fixed time or total time carries over.
    engine::Scene s;
    int steps = 0;
    s.CreateObject("R").AddComponent<Recorder>(log, "R").On("FixedUpdate", [&] { ++steps; });
    s.SetTimeScale(c.timeScale);
    s.Step(c.realDt);
    EXPECT_FLOAT_EQ(s.DeltaTime(), c.dt);
    EXPECT_DOUBLE_EQ(s.Time(), static_cast<double>(s.DeltaTime()));
    EXPECT_EQ(steps, c.fixedSteps);
  }
}

TEST_F(Lifecycle, FixedStepsBeyondTheLimitAreDroppedNotCarried) {
  int steps = 0;
  Make("R").On("FixedUpdate", [&] { ++steps; });
  // Cut to 1/3 s, which is 16 steps of 0.02 s and about 0.0133 s more. Eight steps run and all the
  // rest is dropped.
  scene.Step(1.0f);
  EXPECT_EQ(steps, 8);
  scene.Step(0.01f);
  // Had even the 0.0133 s been kept, adding 0.01 s would have reached 0.02 s and run a ninth step
  // here.
  EXPECT_EQ(steps, 8);
  scene.Step(0.01f);
  // The two short frames do add up: 0.01 + 0.01 s makes one step.
  EXPECT_EQ(steps, 9);
}

}  // namespace
