/*
 * Checks how an animator plays a controller's states: which transition is taken and when, which
 * events fire, how channels pose child objects, and what the JSON reader accepts or rejects. The
 * fixture builds one object with body parts, an animator and a probe. A test gives the animator a
 * controller, wakes the scene, steps it by counted frames, then reads the state, the poses and the
 * probe's log. Parameters are set between frames and take effect in the next step. The parser
 * tests need no scene.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneLoader.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::Animator;
using engine::AnimatorController;

// Fifty of these frames make one second, so frame counts below read as clip times: 49 frames are
// 0.98 s, 75 frames are 1.5 s. Changing it shifts the hand-counted expectations.
constexpr float kDt = 0.02f;

/// Writes which of its operations the animation events called, with the animator's state then.
class EventProbe : public engine::Component {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> statesAtCall;

  // These names are what a clip's "operation" field refers to. The table is filled inside the
  // class, so the handlers themselves can stay private.
  static void Describe(engine::FieldTable<EventProbe>& t) {
    t.Operation("Start", &EventProbe::OnStart)
        .Operation("A", &EventProbe::OnA)
        .Operation("B", &EventProbe::OnB)
        .Operation("End", &EventProbe::OnEnd)
        .Operation("KeepMoving", &EventProbe::OnKeepMoving);
  }

  std::string Joined() const {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }

 private:
  // Reads the state while the event is being delivered, which shows whether it came before or
  // after a transition in the same frame. Without an animator it adds an empty entry, so the two
  // lists stay the same length.
  void Record(const char* name) {
    calls.emplace_back(name);
    const Animator* a = GetComponent<Animator>();
    statesAtCall.push_back(a != nullptr ? a->CurrentState() : std::string());
  }
  void OnStart() { Record("Start"); }
  void OnA() { Record("A"); }
  void OnB() { Record("B"); }
  void OnEnd() { Record("End"); }
  void OnKeepMoving() { Record("KeepMoving"); }
};

std::shared_ptr<const AnimatorController> Parse(const std::string& json) {
  return AnimatorController::Parse(json, "test.json");
}

/// Moves the asset root for one test and puts it back.
class AssetRoot {
 public:
  explicit AssetRoot(const std::filesystem::path& root) : _old(engine::Resources::Root()) {
    engine::Resources::SetRoot(root);
  }
  // Runs also when an ASSERT returns early or an exception leaves the test, so later tests in the
  // process find the root they expect.
  ~AssetRoot() { engine::Resources::SetRoot(_old); }

 private:
  std::filesystem::path _old;
};

/// A person with the body parts the game's animators pose, an event probe and an animator.
class AnimatorTest : public ::testing::Test {
 protected:
  // Runs once per suite, not per test. ShippedAnimators inherits it as a suite of its own, so a
  // full run registers these types twice.
  static void SetUpTestSuite() {
    engine::RegisterAnimationComponents();
    engine::ComponentRegistry::Global().Register<EventProbe>("EventProbe");
  }

  // Members are built in declaration order, so scene exists before driver and person refer to it.
  // Clips address the parts by path from Person, such as "Model/ArmL".
  AnimatorTest() : person(scene.CreateObject("Person")) {
    engine::WorldObject& model = scene.CreateObject("Model", &person);
    for (const char* part : {"LegL", "LegR", "ArmL", "ArmR"}) scene.CreateObject(part, &model);
    probe = &person.AddComponent<EventProbe>();
    animator = &person.AddComponent<Animator>();
  }

  engine::Transform& Part(const char* path) { return *person.GetTransform().Find(path); }

  /// Gives the animator `json`'s controller and wakes the scene.
  void Play(const std::string& json) {
    // The controller goes in before Begin, so its first state starts on waking and the first step
    // after Play already counts as 0.02 s of it.
    animator->SetController(Parse(json));
    scene.Begin();
  }

  engine::Scene scene;
  platform::FrameDriver driver{scene, kDt};
  engine::WorldObject& person;
  EventProbe* probe = nullptr;
  Animator* animator = nullptr;
};

/// Idle and Walk on a bool, Wave from anywhere on a trigger, back at Wave's end.
const char* const kPerson = R"({
  "parameters": {"IsMove": "bool", "Waving": "trigger"},
  "states": [
    {"name": "Idle", "clip": {"length": 1, "loop": true}},
    {"name": "Walk", "clip": {"length": 0.5, "loop": true}},
    {"name": "Wave", "clip": {"length": 1}}
  ],
  "transitions": [
    {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "IsMove", "value": true}]},
    {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "IsMove", "value": false}]},
    {"from": "Any", "to": "Wave", "conditions": [{"parameter": "Waving"}]},
    {"from": "Wave", "to": "Idle", "conditions": [{"parameter": "IsMove", "value": false}],
     "hasExitTime": true, "exitTime": 1},
    {"from": "Wave", "to": "Walk", "conditions": [{"parameter": "IsMove", "value": true}],
     "hasExitTime": true, "exitTime": 1}
  ]
})";

// A changed parameter is acted on by the next frame. That frame only enters the new state and does
// not advance its clip, so StateTime is exactly 0 and needs no tolerance.
TEST_F(AnimatorTest, BoolsSwitchStatesBothWays) {
  Play(kPerson);
  driver.Step(3);
  EXPECT_EQ(animator->CurrentState(), "Idle") << "the first state is the default";
  animator->SetBool("IsMove", true);
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Walk");
  EXPECT_EQ(animator->StateTime(), 0.0f) << "a new state starts its clip at 0";
  driver.Step(10);
  EXPECT_EQ(animator->CurrentState(), "Walk");
  animator->SetBool("IsMove", false);
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
}

TEST_F(AnimatorTest, TriggerIsConsumedByTheTransitionItTakesFromAnyState) {
  Play(kPerson);
  for (bool moving : {false, true}) {
    animator->SetBool("IsMove", moving);
    driver.Step(2);
    ASSERT_EQ(animator->CurrentState(), moving ? "Walk" : "Idle");
    animator->SetTrigger("Waving");
    EXPECT_TRUE(animator->IsTriggerSet("Waving"));
    driver.Step(1);
    EXPECT_EQ(animator->CurrentState(), "Wave") << "from " << (moving ? "Walk" : "Idle");
    EXPECT_FALSE(animator->IsTriggerSet("Waving")) << "taking the transition used the trigger up";
    driver.Step(60);
  }
  // A trigger nothing uses stays set until reset.
  animator->SetBool("IsMove", false);
  driver.Step(60);
  ASSERT_EQ(animator->CurrentState(), "Idle");
  animator->SetTrigger("Waving");
  animator->ResetTrigger("Waving");
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
}

// Exit time is measured in clip lengths, so 1 on the 1 s Wave means 50 frames after the one that
// entered it. Both ways out share that time: the clip decides when to leave, IsMove decides where
// to.
TEST_F(AnimatorTest, ExitTimeWaitsForTheClipThenPicksByCondition) {
  Play(kPerson);
  for (bool moving : {false, true}) {
    animator->SetBool("IsMove", moving);
    driver.Step(1);
    animator->SetTrigger("Waving");
    driver.Step(1);
    ASSERT_EQ(animator->CurrentState(), "Wave");
    driver.Step(49);
    EXPECT_EQ(animator->CurrentState(), "Wave") << "0.98 s of a 1 s clip";
    driver.Step(1);
    EXPECT_EQ(animator->CurrentState(), moving ? "Walk" : "Idle") << "left at the clip's end";
  }
}

// An exit time above 1 counts through the loops from the state's start; one below 1 comes round
// again in the next loop. The default state starts at Begin, so 74 frames are 1.48 s and the 75th
// reaches 1.5 s.
TEST_F(AnimatorTest, LoopingExitTimeWaitsForThatPointOfALoop) {
  Play(R"({
    "parameters": {"Go": "bool"},
    "states": [{"name": "Spin", "clip": {"length": 1, "loop": true}}, {"name": "Stop", "clip": {"length": 1}}],
    "transitions": [{"from": "Spin", "to": "Stop", "conditions": [{"parameter": "Go"}],
                     "hasExitTime": true, "exitTime": 1.5}]
  })");
  animator->SetBool("Go", true);
  driver.Step(74);
  EXPECT_EQ(animator->CurrentState(), "Spin") << "1.48 s: half-way through the second loop not yet reached";
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Stop");

  // A new controller on a running animator starts over at its first state and time 0, with Go
  // false again. Had Go stayed true, Spin would have ended at 0.5 s, within the 30 frames below.
  animator->SetController(Parse(R"({
    "parameters": {"Go": "bool"},
    "states": [{"name": "Spin", "clip": {"length": 1, "loop": true}}, {"name": "Stop", "clip": {"length": 1}}],
    "transitions": [{"from": "Spin", "to": "Stop", "conditions": [{"parameter": "Go"}],
                     "hasExitTime": true, "exitTime": 0.5}]
  })"));
  driver.Step(30);
  animator->SetBool("Go", true);  // at 0.6 s, just past this loop's half-way point
  // Go turned true after the 0.5 s point had passed, so the transition is not taken late; it waits
  // until 1.5 s.
  driver.Step(44);
  EXPECT_EQ(animator->CurrentState(), "Spin") << "1.48 s";
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Stop") << "the next loop's half-way point";
}

TEST_F(AnimatorTest, EventsFireOncePerPassInOrder) {
  struct Case {
    const char* name;
    const char* clip;
    float dt;
    int frames;
    const char* expected;
  };
  // In the first case 125 frames are 2.5 s: two whole loops, then Start and A of a third. Its
  // events are listed out of time order, and End at 1 s precedes the next loop's Start at the same
  // instant. In the second, one 0.3 s frame passes 0.05, 0.15 and 0.25 s of a 0.2 s loop, hence "A
  // B A". In the last, the frame from 0.3 to 0.6 s holds both A and B, and frames after the end
  // fire nothing more.
  const std::vector<Case> cases = {
      {"a loop, frame by frame",
       R"({"length": 1, "loop": true, "events": [{"time": 1, "operation": "End"}, {"time": 0, "operation": "Start"},
                                                  {"time": 0.25, "operation": "A"}]})",
       kDt, 125, "Start A End Start A End Start A"},
      {"one long frame over several loops",
       R"({"length": 0.2, "loop": true, "events": [{"time": 0.05, "operation": "A"}, {"time": 0.15, "operation": "B"}]})",
       0.3f, 1, "A B A"},
      {"a clip that holds its end",
       R"({"length": 1, "events": [{"time": 0.5, "operation": "A"}, {"time": 1, "operation": "End"}]})", kDt, 150,
       "A End"},
      {"long frames over a clip that holds its end",
       R"({"length": 1, "events": [{"time": 0.4, "operation": "A"}, {"time": 0.5, "operation": "B"},
                                   {"time": 1, "operation": "End"}]})",
       0.3f, 10, "A B End"},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case starts the clock and the log from nothing. Begin is not called;
    // the driver wakes the scene.
    engine::Scene local;
    engine::WorldObject& o = local.CreateObject("Clock");
    EventProbe& p = o.AddComponent<EventProbe>();
    Animator& a = o.AddComponent<Animator>();
    a.SetController(Parse(std::string(R"({"states": [{"name": "Only", "clip": )") + c.clip + "}]}"));
    platform::FrameDriver frames(local, c.dt);
    frames.Step(c.frames);
    EXPECT_EQ(p.Joined(), c.expected) << c.name;
  }
}

// The event at 1.2 s and the exit time of one clip length fall due in the same frame. The event
// must be delivered first, while the state is still PutMail. With 0.3 s frames that is the fourth
// frame after entry.
TEST_F(AnimatorTest, EventAtTheEndFiresBeforeTheExitTimeLeaves) {
  Play(R"({
    "parameters": {"PutMail": "trigger"},
    "states": [
      {"name": "Walk", "clip": {"length": 0.8, "loop": true}},
      {"name": "PutMail", "clip": {"length": 1.2, "events": [{"time": 1.2, "operation": "KeepMoving"}]}}
    ],
    "transitions": [
      {"from": "Any", "to": "PutMail", "conditions": [{"parameter": "PutMail"}]},
      {"from": "PutMail", "to": "Walk", "hasExitTime": true, "exitTime": 1}
    ]
  })");
  for (float dt : {kDt, 0.3f}) {
    driver.SetDeltaTime(kDt);
    animator->SetTrigger("PutMail");
    driver.Step(1);
    ASSERT_EQ(animator->CurrentState(), "PutMail");
    driver.SetDeltaTime(dt);
    driver.RunFor(1.5);
    EXPECT_EQ(probe->Joined(), "KeepMoving") << "frames of " << dt << " s";
    EXPECT_EQ(probe->statesAtCall, std::vector<std::string>{"PutMail"});
    EXPECT_EQ(animator->CurrentState(), "Walk");
    probe->calls.clear();
    probe->statesAtCall.clear();
  }
}

// An empty target poses the animator's own object. Before a channel's first key its first value
// holds, after the last key the last value holds, and in between the values run linearly.
TEST_F(AnimatorTest, ChannelsPoseTheirChildrenBetweenKeys) {
  Play(R"({"states": [{"name": "Reach", "clip": {"length": 1, "loop": true, "channels": [
    {"target": "Model/ArmL", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [40, 0, 0]]]},
    {"target": "Model/LegL", "property": "position", "keys": [[0.25, [0, 1, 0]], [0.75, [2, 1, 4]]]},
    {"target": "Model", "property": "scale", "keys": [[0, [1, 1, 1]], [1, [3, 1, 1]]]},
    {"target": "", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 0, 10]]]}
  ]}}]})");
  struct Case {
    int frames;  // from the start
    float armX;
    glm::vec3 leg, scale, root;
  };
  // At 0.5 s the arm is at its last key, 40 degrees; the leg is halfway between its keys at 0.25
  // and 0.75 s, so (1, 1, 2); the scale is 1 + 2 * 0.5 = 2 and the root is at 10 * 0.5 = 5.
  const std::vector<Case> cases = {
      {5, 8, {0, 1, 0}, {1.2f, 1, 1}, {0, 0, 1}},    // 0.1 s: before the leg's first key
      {25, 40, {1, 1, 2}, {2, 1, 1}, {0, 0, 5}},     // 0.5 s
      {45, 40, {2, 1, 4}, {2.8f, 1, 1}, {0, 0, 9}},  // 0.9 s: after the arm's and the leg's last keys
      {55, 8, {0, 1, 0}, {1.2f, 1, 1}, {0, 0, 1}},   // 1.1 s: the loop started again
  };
  int done = 0;
  for (const Case& c : cases) {
    driver.Step(c.frames - done);
    done = c.frames;
    const glm::quat arm = Part("Model/ArmL").LocalRotation();
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(1.0f - std::abs(glm::dot(arm, engine::EulerToQuat({c.armX, 0, 0}))), 0.0f, 1e-6f) << c.frames;
    EXPECT_LT(glm::length(Part("Model/LegL").LocalPosition() - c.leg), 1e-4f) << c.frames;
    EXPECT_LT(glm::length(Part("Model").LocalScale() - c.scale), 1e-4f) << c.frames;
    EXPECT_LT(glm::length(person.GetTransform().LocalPosition() - c.root), 1e-4f) << c.frames;
  }
  EXPECT_EQ(Part("Model/ArmR").LocalRotation(), glm::quat(1, 0, 0, 0)) << "parts no channel names stay put";
}

TEST_F(AnimatorTest, UnknownParametersAreIgnored) {
  // Before any controller, then with one.
  animator->SetBool("IsMove", true);
  animator->SetTrigger("Waving");
  EXPECT_FALSE(animator->GetBool("IsMove"));
  EXPECT_EQ(animator->CurrentState(), "");
  driver.Step(1);
  // Values set before there was a controller are not kept: IsMove reads false further down and the
  // earlier Waving does not start Wave.
  Play(kPerson);
  animator->SetBool("Nope", true);
  animator->SetTrigger("Nope");
  animator->ResetTrigger("Nope");
  EXPECT_FALSE(animator->GetBool("Nope"));
  EXPECT_FALSE(animator->IsTriggerSet("Nope"));
  animator->SetBool("Waving", true);  // a trigger, not a bool
  animator->SetTrigger("IsMove");     // a bool, not a trigger
  EXPECT_FALSE(animator->GetBool("Waving"));
  EXPECT_FALSE(animator->IsTriggerSet("IsMove"));
  EXPECT_FALSE(animator->GetBool("IsMove"));
  driver.Step(1);
  // Idle also shows that SetBool on Waving did not arm the trigger, since this step would then
  // have taken the transition from Any.
  EXPECT_EQ(animator->CurrentState(), "Idle");
}

// Two clips name the missing Model/Tail, and Sit is not entered. The path must give one message in
// total, and ArmL in the same clip must still move: 25 frames are half of its turn to 90 degrees.
TEST_F(AnimatorTest, MissingChildIsReportedOnceAndItsChannelsSkipped) {
  animator->SetController(Parse(R"({"states": [
    {"name": "Walk", "clip": {"length": 1, "loop": true, "channels": [
      {"target": "Model/Tail", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [90, 0, 0]]]},
      {"target": "Model/ArmL", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [90, 0, 0]]]}]}},
    {"name": "Sit", "clip": {"length": 1, "channels": [
      {"target": "Model/Tail", "property": "scale", "keys": [[0, [1, 1, 1]]]}]}}
  ]})"));
  ::testing::internal::CaptureStderr();
  scene.Begin();
  driver.Step(25);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"Person\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"Model/Tail\""), std::string::npos) << err;
  // First and last occurrence at the same position means exactly one; the check above has ruled
  // out that both are npos.
  EXPECT_EQ(err.find("Model/Tail"), err.rfind("Model/Tail")) << "reported once: " << err;
  const glm::quat arm = Part("Model/ArmL").LocalRotation();
  EXPECT_NEAR(1.0f - std::abs(glm::dot(arm, engine::EulerToQuat({45, 0, 0}))), 0.0f, 1e-6f) << "the rest still plays";
}

// Pairs a faulty text with the start of the message it must give. Messages lead from the file to
// the state or transition and on to the field. Indexes count from 0, so "state 1" is the second.
TEST(AnimatorControllerParse, BadDataNamesTheFileAndThePlace) {
  struct Case {
    std::string json;
    std::string message;
  };
  const std::string idle = R"({"name": "Idle", "clip": {"length": 1}})";
  auto withState = [](const std::string& clip) { return R"({"states": [{"name": "Idle", "clip": )" + clip + "}]}"; };
  auto withChannel = [&](const std::string& channel) {
    return withState(R"({"length": 1, "channels": [)" + channel + "]}");
  };
  // The surroundings are valid, with two states, a bool and a trigger, so an error can come only
  // from the transition passed in.
  auto withTransition = [&](const std::string& transition) {
    return R"({"parameters": {"IsMove": "bool", "Wave": "trigger"}, "states": [)" + idle +
           R"(, {"name": "Walk", "clip": {"length": 1}}], "transitions": [)" + transition + "]}";
  };
  // The last case has neither conditions nor hasExitTime, yet the error expected is about the
  // stray exitTime, so that check comes before the general one. A channel without a target, or a
  // transition to an unknown state, is identified by index alone, without names in brackets.
  const std::vector<Case> cases = {
      {"{\"states\": [", "test.json: not valid JSON"},
      {"[]", "test.json: expected an object, found array"},
      {R"({"parameters": {}})", "test.json: missing field \"states\""},
      {R"({"states": []})", "test.json: \"states\": a controller needs at least one state"},
      {R"({"parameters": {"IsMove": "float"}, "states": [)" + idle + "]}",
       "test.json: parameter \"IsMove\": expected \"bool\" or \"trigger\""},
      {R"({"states": [)" + idle + ", " + idle + "]}", "test.json: state 1, \"name\": a second state \"Idle\""},
      {R"({"states": [{"name": "Any", "clip": {"length": 1}}]})", "test.json: state 0, \"name\""},
      {withState("{}"), "test.json: state \"Idle\", clip: missing field \"length\""},
      {withState(R"({"length": 0})"), "test.json: state \"Idle\", clip, \"length\": the length must be above 0"},
      {withState(R"({"length": 1, "loops": true})"), "test.json: state \"Idle\", clip: unknown field \"loops\""},
      {withChannel(R"({"target": "Body/ArmL", "property": "colour", "keys": [[0, [0, 0, 0]]]})"),
       "test.json: state \"Idle\", channel 0 (\"Body/ArmL\"), \"property\": expected \"position\", \"rotation\" or "
       "\"scale\""},
      {withChannel(R"({"target": "Body/ArmL", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, 40]]})"),
       "test.json: state \"Idle\", channel 0 (\"Body/ArmL\"), key 1, value: expected [x, y, z]"},
      {withChannel(R"({"target": "Body/ArmL", "property": "rotation", "keys": [[0.5, [0, 0, 0]], [0.2, [1, 0, 0]]]})"),
       "test.json: state \"Idle\", channel 0 (\"Body/ArmL\"), key 1, time: keys must be in time order"},
      {withChannel(R"({"target": "Body/ArmL", "property": "rotation", "keys": [[2, [0, 0, 0]]]})"),
       "test.json: state \"Idle\", channel 0 (\"Body/ArmL\"), key 0, time: the time must lie within the clip"},
      {withChannel(R"({"property": "rotation", "keys": [[0, [0, 0, 0]]]})"),
       "test.json: state \"Idle\", channel 0: missing field \"target\""},
      {withState(R"({"length": 1, "events": [{"time": 1.5, "operation": "KeepMoving"}]})"),
       "test.json: state \"Idle\", event 0, \"time\": the time must lie within the clip"},
      {withState(R"({"length": 1, "events": [{"time": 1}]})"),
       "test.json: state \"Idle\", event 0: missing field \"operation\""},
      {withTransition(R"({"from": "Idle", "to": "Run", "conditions": [{"parameter": "IsMove"}]})"),
       "test.json: transition 0, \"to\": no state \"Run\""},
      {withTransition(R"({"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Moving"}]})"),
       "test.json: transition 0 (\"Idle\" to \"Walk\"), condition 0, \"parameter\": no parameter \"Moving\""},
      {withTransition(R"({"from": "Any", "to": "Walk", "conditions": [{"parameter": "Wave", "value": true}]})"),
       "test.json: transition 0 (\"Any\" to \"Walk\"), condition 0, \"value\": a trigger takes no value"},
      {withTransition(R"({"from": "Idle", "to": "Walk"})"),
       "test.json: transition 0 (\"Idle\" to \"Walk\"): a transition needs conditions or an exit time"},
      {withTransition(R"({"from": "Idle", "to": "Walk", "exitTime": 1})"),
       "test.json: transition 0 (\"Idle\" to \"Walk\"), \"exitTime\": set \"hasExitTime\": true"},
  };
  for (const Case& c : cases) {
    try {
      AnimatorController::Parse(c.json, "test.json");
      // Reached only when Parse returns. It does not end the test, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const engine::DataError& e) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and an entry may leave out the tail of a message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// The clip has no name in the JSON and takes that of its state. Events given at 1.0 and 0.5 come
// back sorted. FindState gives an index into states, or -1 for an unknown name.
TEST(AnimatorControllerParse, ReadsTheWholeForm) {
  const auto c = AnimatorController::Parse(R"({
    "parameters": {"IsMove": "bool", "PutMail": "trigger"},
    "states": [{"name": "Idle", "clip": {"length": 1, "loop": true,
      "channels": [{"target": "Body/ArmL", "property": "rotation", "keys": [[0, [0,0,0]], [0.5, [40,0,0]]]}],
      "events": [{"time": 1.0, "operation": "KeepMoving"}, {"time": 0.5, "operation": "Step"}]}},
      {"name": "PutMail", "clip": {"length": 1.2}}],
    "transitions": [{"from": "Any", "to": "PutMail", "conditions": [{"parameter": "PutMail"}]},
                    {"from": "PutMail", "to": "Idle", "hasExitTime": true, "exitTime": 1}]
  })",
                                           "form.json");
  ASSERT_EQ(c->states.size(), 2u);
  EXPECT_EQ(c->parameters.at("IsMove"), AnimatorController::ParameterType::Bool);
  EXPECT_EQ(c->parameters.at("PutMail"), AnimatorController::ParameterType::Trigger);
  const engine::AnimationClip& idle = c->states[0].second;
  EXPECT_EQ(idle.name, "Idle");
  EXPECT_TRUE(idle.loop);
  ASSERT_EQ(idle.channels.size(), 1u);
  EXPECT_EQ(idle.channels[0].property, engine::AnimationChannel::Property::LocalRotation);
  EXPECT_EQ(idle.channels[0].keys[1].second, glm::vec3(40, 0, 0));
  ASSERT_EQ(idle.events.size(), 2u);
  EXPECT_EQ(idle.events[0].operation, "Step") << "events are kept in time order";
  EXPECT_FLOAT_EQ(c->states[1].second.length, 1.2f);
  ASSERT_EQ(c->transitions.size(), 2u);
  EXPECT_TRUE(c->transitions[1].hasExitTime);
  EXPECT_EQ(c->FindState("PutMail"), 1);
  EXPECT_EQ(c->FindState("Run"), -1);
}

// A name stands for animators/<name>.json under the asset root. Equal pointers show that the
// second load returned the same object and not merely an equal one.
TEST_F(AnimatorTest, LoadsByNameOnceAndWhenItWakes) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "animator-assets";
  std::filesystem::create_directories(root / "animators");
  // The unnamed stream is destroyed at the end of this statement, which writes the text out before
  // Load opens the file.
  std::ofstream(root / "animators" / "Blink.json") << R"({"states": [{"name": "Open", "clip": {"length": 1}}]})";
  AssetRoot useRoot(root);
  const auto first = AnimatorController::Load("Blink");
  EXPECT_EQ(AnimatorController::Load("Blink"), first) << "kept after the first load";
  try {
    AnimatorController::Load("Wink");
    ADD_FAILURE() << "a missing asset loads";
  } catch (const engine::DataError& e) {
    EXPECT_NE(std::string(e.what()).find((root / "animators" / "Wink.json").string()), std::string::npos) << e.what();
  }

  engine::Scene loaded;
  // Sleepy names an asset that does not exist but is inactive, so loading the scene and Begin
  // succeed. Its controller is looked up only on waking.
  engine::SceneLoader::LoadText(loaded, R"({"objects": [
    {"name": "Eye", "components": [{"type": "Animator", "controller": "Blink"}]},
    {"name": "Sleepy", "active": false, "components": [{"type": "Animator", "controller": "Wink"}]}
  ]})",
                                "eyes.json");
  loaded.Begin();
  const Animator* eye = loaded.Find("Eye")->GetComponent<Animator>();
  EXPECT_EQ(eye->Controller(), first.get());
  EXPECT_EQ(eye->CurrentState(), "Open");
  try {
    // Activating wakes the animator, so the failed load comes out of SetActive.
    loaded.Find("Sleepy")->SetActive(true);
    ADD_FAILURE() << "an animator woke without its controller";
  } catch (const engine::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Wink.json"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"Sleepy\""), std::string::npos) << "names the animator's object";
  }

  // A controller given in code wins over the name.
  animator->controller = "Blink";
  // Blink starts in Open and this controller in Idle, so the state tells which one was used.
  animator->SetController(Parse(kPerson));
  scene.Begin();
  EXPECT_EQ(animator->CurrentState(), "Idle");
}

/// The game's own animator assets, on the person prefab's body parts.
class ShippedAnimators : public AnimatorTest {
 protected:
  // The base fixture loads no controller before Begin, so moving the root after it is built is
  // early enough.
  ShippedAnimators() : _root(TOWN_ASSET_DIR) {}

  // A clip naming a part the fixture lacks prints to stderr, so empty output means asset and body
  // agree.
  void Wake(const char* name) {
    animator->controller = name;
    ::testing::internal::CaptureStderr();
    scene.Begin();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "every body part is found";
  }

 private:
  AssetRoot _root;
};

TEST_F(ShippedAnimators, PostmanPutsMailOnceAndWalksOn) {
  Wake("Postman");
  driver.RunFor(2.9);
  EXPECT_EQ(animator->CurrentState(), "Walk");
  EXPECT_TRUE(probe->calls.empty());
  // Folds an angle read as 0 to 360 into its distance from 0: 350 counts as 10. A swinging leg
  // passes through 0, so the result depends on the moment, here 2.9 s.
  const float legL = Part("Model/LegL").LocalEulerAngles().x;
  EXPECT_GT(std::min(legL, 360.0f - legL), 1.0f) << "the legs swing while walking";

  animator->SetTrigger("PutMail");
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "PutMail");
  driver.RunFor(0.6);
  const glm::vec3 arm = -Part("Model/ArmR").Up();  // the arm hangs along its -y
  // For an arm swung forward in the y-z plane, 0.5 means raised more than 30 degrees from hanging.
  EXPECT_GT(arm.z, 0.5f) << "the right arm reaches forward to the box";
  driver.RunFor(2.0);
  EXPECT_EQ(probe->Joined(), "KeepMoving");
  EXPECT_EQ(probe->statesAtCall, std::vector<std::string>{"PutMail"});
  EXPECT_EQ(animator->CurrentState(), "Walk");
}

TEST_F(ShippedAnimators, PassengerWalksIdlesAndWaves) {
  Wake("Passenger");
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  animator->SetBool("IsMove", true);
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Walk");
  animator->SetTrigger("Waving");
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Wave");
  driver.RunFor(1.1);
  EXPECT_EQ(animator->CurrentState(), "Walk") << "back to walking while moving";
  animator->SetBool("IsMove", false);
  animator->SetTrigger("Waving");
  // Both changes reach the animator in the same frame, and the wave has to win over going straight
  // from Walk to Idle.
  driver.Step(1);
  EXPECT_EQ(animator->CurrentState(), "Wave");
  driver.RunFor(1.1);
  EXPECT_EQ(animator->CurrentState(), "Idle") << "and to standing while not";
}

}  // namespace
