/*
 * Plays keyframe clips on an object and its children, steered by a small state machine read from
 * JSON. Parse checks the text and builds a controller, Load shares it between animators through a
 * cache, and an Animator keeps its own parameters, current state and time. An update first calls
 * the events that the frame passed, then looks for a transition, then enters the new state or
 * moves the time on, and last writes the pose. The targets are looked up beforehand, in lists that
 * run parallel to the controller's states and channels, so the indices of the two must stay in
 * step. Controllers are shared as const: whatever changes during play belongs in the Animator.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/DataError.h"
#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"
#include "engine/render/Trail.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {

using nlohmann::json;

// Reserved as the source of transitions that may start in whichever state is current; Parse
// refuses a state of this name, so the two can't be confused.
constexpr std::string_view kAnyState = "Any";
/// Loops of one clip a single frame may pass (a pathologically short clip built in code).
constexpr long long kMaxLoopsPerFrame = 1000;
// Ceiling of the loop count an animator keeps. It lies far below 2^53, so ExitTimeReached can turn
// the count into a double without losing a loop.
constexpr long long kMaxLoops = 1LL << 40;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

/// Reads controller JSON, naming the file and the place of every problem.
class ControllerReader {
 public:
  explicit ControllerReader(const std::string& file) : _file(file) {}

  // Does not return, and the readers rely on it: they dereference a required member or go on with
  // a checked value without testing again. An empty place, used for the root, leaves only the file
  // and the problem in the message.
  [[noreturn]] void Fail(const std::string& place, const std::string& problem) const {
    throw DataError(_file + ": " + (place.empty() ? problem : place + ": " + problem));
  }

  const json& Object(const json& j, const std::string& place) const {
    if (!j.is_object()) Fail(place, std::string("expected an object, found ") + j.type_name());
    return j;
  }

  // Makes a misspelled optional field an error; otherwise "lop" for "loop" would quietly leave the
  // default in force.
  void OnlyKeys(const json& object, std::initializer_list<std::string_view> known, const std::string& place) const {
    for (const auto& [key, value] : object.items()) {
      if (std::find(known.begin(), known.end(), key) == known.end()) Fail(place, "unknown field " + Quoted(key));
    }
  }

  /// The member `key`, or null when absent (or a failure when `required`).
  const json* Member(const json& object, std::string_view key, const std::string& place, bool required) const {
    const auto it = object.find(key);
    if (it == object.end()) {
      if (required) Fail(place, "missing field " + Quoted(key));
      return nullptr;
    }
    // Points into the parsed document, so it is valid only while the root held by Parse is alive
    // and unchanged.
    return &*it;
  }

  double Number(const json& j, const std::string& place) const {
    if (!j.is_number()) Fail(place, std::string("expected a number, found ") + j.type_name());
    return j.get<double>();
  }

  bool Bool(const json& j, const std::string& place) const {
    if (!j.is_boolean()) Fail(place, std::string("expected true or false, found ") + j.type_name());
    return j.get<bool>();
  }

  std::string String(const json& j, const std::string& place) const {
    if (!j.is_string()) Fail(place, std::string("expected a string, found ") + j.type_name());
    return j.get<std::string>();
  }

  const json& Array(const json& j, const std::string& place) const {
    if (!j.is_array()) Fail(place, std::string("expected an array, found ") + j.type_name());
    return j;
  }

  glm::vec3 Vector(const json& j, const std::string& place) const {
    if (!j.is_array() || j.size() != 3) Fail(place, "expected [x, y, z]");
    glm::vec3 v(0.0f);
    for (std::size_t i = 0; i < 3; ++i) v[static_cast<int>(i)] = static_cast<float>(Number(j[i], place));
    return v;
  }

  void ReadParameters(const json& j, AnimatorController& c) const {
    Object(j, "\"parameters\"");
    for (const auto& [name, type] : j.items()) {
      const std::string place = "parameter " + Quoted(name);
      if (name.empty()) Fail("\"parameters\"", "a parameter needs a name");
      // A type that is not a string becomes an empty kind and so ends in the same failure as an
      // unknown word.
      const std::string kind = type.is_string() ? type.get<std::string>() : std::string();
      if (kind == "bool") {
        c.parameters[name] = AnimatorController::ParameterType::Bool;
      } else if (kind == "trigger") {
        c.parameters[name] = AnimatorController::ParameterType::Trigger;
      } else {
        Fail(place, "expected \"bool\" or \"trigger\"");
      }
    }
  }

  // The length is read before channels and events because their times are checked against it. The
  // state's name doubles as the clip's name.
  AnimationClip ReadClip(const json& j, const std::string& state) const {
    const std::string place = "state " + Quoted(state) + ", clip";
    Object(j, place);
    OnlyKeys(j, {"length", "loop", "channels", "events"}, place);
    AnimationClip clip;
    clip.name = state;
    const double length = Number(*Member(j, "length", place, true), place + ", \"length\"");
    if (!(length > 0.0)) Fail(place + ", \"length\"", "the length must be above 0 seconds");
    clip.length = static_cast<float>(length);
    if (const json* loop = Member(j, "loop", place, false)) clip.loop = Bool(*loop, place + ", \"loop\"");
    if (const json* channels = Member(j, "channels", place, false)) {
      Array(*channels, place + ", \"channels\"");
      for (std::size_t i = 0; i < channels->size(); ++i) {
        clip.channels.push_back(ReadChannel((*channels)[i], clip, state, i));
      }
    }
    if (const json* events = Member(j, "events", place, false)) {
      Array(*events, place + ", \"events\"");
      for (std::size_t i = 0; i < events->size(); ++i) {
        const std::string at = "state " + Quoted(state) + ", event " + std::to_string(i);
        const json& e = Object((*events)[i], at);
        OnlyKeys(e, {"time", "operation"}, at);
        AnimationEvent event;
        const double time = Number(*Member(e, "time", at, true), at + ", \"time\"");
        if (time < 0.0 || time > length) Fail(at + ", \"time\"", "the time must lie within the clip (0 to its length)");
        event.time = static_cast<float>(time);
        event.operation = String(*Member(e, "operation", at, true), at + ", \"operation\"");
        if (event.operation.empty()) Fail(at + ", \"operation\"", "an event needs an operation name");
        clip.events.push_back(std::move(event));
      }
      // Events may stand in the file in any order, but Update calls them in list order. The stable
      // sort keeps events of equal time as written: times 0.5, 0.2, 0.5 become 0.2, then the first
      // 0.5, then the second.
      std::stable_sort(clip.events.begin(), clip.events.end(),
                       [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    return clip;
  }

  AnimationChannel ReadChannel(const json& j, const AnimationClip& clip, const std::string& state,
                               std::size_t index) const {
    std::string place = "state " + Quoted(state) + ", channel " + std::to_string(index);
    Object(j, place);
    OnlyKeys(j, {"target", "property", "keys"}, place);
    AnimationChannel channel;
    // An empty target is allowed and means the animator's own object; whether a named child exists
    // shows only in ResolveTargets.
    channel.target = String(*Member(j, "target", place, true), place + ", \"target\"");
    place += " (" + Quoted(channel.target) + ")";
    const std::string property = String(*Member(j, "property", place, true), place + ", \"property\"");
    if (property == "position") {
      channel.property = AnimationChannel::Property::LocalPosition;
    } else if (property == "rotation") {
      channel.property = AnimationChannel::Property::LocalRotation;
    } else if (property == "scale") {
      channel.property = AnimationChannel::Property::LocalScale;
    } else {
      Fail(place + ", \"property\"", "expected \"position\", \"rotation\" or \"scale\"");
    }
    const json& keys = Array(*Member(j, "keys", place, true), place + ", \"keys\"");
    if (keys.empty()) Fail(place + ", \"keys\"", "a channel needs at least one key");
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::string at = place + ", key " + std::to_string(k);
      const json& key = keys[k];
      if (!key.is_array() || key.size() != 2) Fail(at, "expected [time, [x, y, z]]");
      const double time = Number(key[0], at + ", time");
      if (time < 0.0 || time > clip.length) Fail(at + ", time", "the time must lie within the clip (0 to its length)");
      // Compares as floats, the form in which the times are stored and searched by Sample. Equal
      // times pass: two keys at one time make the value jump there instead of blending.
      if (!channel.keys.empty() && static_cast<float>(time) < channel.keys.back().first) {
        Fail(at + ", time", "keys must be in time order");
      }
      channel.keys.emplace_back(static_cast<float>(time), Vector(key[1], at + ", value"));
    }
    return channel;
  }

  // Looks up states and parameters in the controller, so both must have been read in full before
  // the first transition.
  AnimatorTransition ReadTransition(const json& j, std::size_t index, const AnimatorController& c) const {
    std::string place = "transition " + std::to_string(index);
    Object(j, place);
    OnlyKeys(j, {"from", "to", "conditions", "hasExitTime", "exitTime"}, place);
    AnimatorTransition t;
    t.from = String(*Member(j, "from", place, true), place + ", \"from\"");
    if (t.from != kAnyState && c.FindState(t.from) < 0) Fail(place + ", \"from\"", "no state " + Quoted(t.from));
    t.to = String(*Member(j, "to", place, true), place + ", \"to\"");
    if (c.FindState(t.to) < 0) Fail(place + ", \"to\"", "no state " + Quoted(t.to));
    place += " (" + Quoted(t.from) + " to " + Quoted(t.to) + ")";
    if (const json* conditions = Member(j, "conditions", place, false)) {
      Array(*conditions, place + ", \"conditions\"");
      for (std::size_t i = 0; i < conditions->size(); ++i) {
        const std::string at = place + ", condition " + std::to_string(i);
        const json& cj = Object((*conditions)[i], at);
        OnlyKeys(cj, {"parameter", "value"}, at);
        AnimatorTransition::Condition condition;
        condition.parameter = String(*Member(cj, "parameter", at, true), at + ", \"parameter\"");
        const auto type = c.parameters.find(condition.parameter);
        if (type == c.parameters.end()) Fail(at + ", \"parameter\"", "no parameter " + Quoted(condition.parameter));
        if (const json* value = Member(cj, "value", at, false)) {
          // A trigger condition can only ask for the trigger to be set, so even "value": true is
          // refused.
          if (type->second == AnimatorController::ParameterType::Trigger) {
            Fail(at + ", \"value\"", "a trigger takes no value");
          }
          condition.value = Bool(*value, at + ", \"value\"");
        }
        t.conditions.push_back(std::move(condition));
      }
    }
    if (const json* has = Member(j, "hasExitTime", place, false)) {
      t.hasExitTime = Bool(*has, place + ", \"hasExitTime\"");
    }
    if (const json* exit = Member(j, "exitTime", place, false)) {
      // Depends on "hasExitTime" having been read just above; an exit time that would have no
      // effect is reported instead of ignored.
      if (!t.hasExitTime) Fail(place + ", \"exitTime\"", "set \"hasExitTime\": true to wait for an exit time");
      const double e = Number(*exit, place + ", \"exitTime\"");
      // Counted in clip lengths, with no upper limit: 1.5 on a 2 s clip means 3 s after entering
      // the state, halfway through the second loop if the clip loops.
      if (e < 0.0) Fail(place + ", \"exitTime\"", "the exit time must not be negative");
      t.exitTime = static_cast<float>(e);
    }
    // With neither, ConditionsHold would be true at once and the state would be left in its first
    // update.
    if (t.conditions.empty() && !t.hasExitTime) Fail(place, "a transition needs conditions or an exit time");
    return t;
  }

 private:
  // A reference, not a copy: the file name passed in must outlive the reader, as the parameter of
  // Parse does.
  const std::string& _file;
};

glm::vec3 Sample(const std::vector<std::pair<float, glm::vec3>>& keys, float time) {
  if (time <= keys.front().first) return keys.front().second;
  if (time >= keys.back().first) return keys.back().second;
  const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                     [](float t, const std::pair<float, glm::vec3>& k) { return t < k.first; });
  // Exists because the time is past the first key here, so the search can't return the beginning;
  // it can't return the end either, as the time is before the last key.
  const auto prev = next - 1;
  const float span = next->first - prev->first;
  const float u = span > 0.0f ? (time - prev->first) / span : 1.0f;
  return prev->second + (next->second - prev->second) * u;
}

}  // namespace

void RegisterAnimationComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<Animator>("Animator");
  r.Register<Trail>("Trail");
}

// --- AnimatorController ----------------------------------------------------------------------

int AnimatorController::FindState(std::string_view name) const {
  // The index found is also what an Animator keeps as its state and uses for its target lists, so
  // the order of the states must not change after loading. Returns -1 when there is no such state.
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].first == name) return static_cast<int>(i);
  }
  return -1;
}

// Reads parameters, then states, then transitions, whatever their order in the file, because a
// transition is checked against the other two. Each problem the reader finds is thrown as a
// DataError, so a controller is returned whole or not at all.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view text,
                                                                    const std::string& fileName) {
  const ControllerReader reader(fileName);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    // The parser's own exception is turned into a DataError here, so callers have one type to
    // catch for bad data.
    reader.Fail("", std::string("not valid JSON (") + e.what() + ")");
  }
  reader.Object(root, "");
  reader.OnlyKeys(root, {"parameters", "states", "transitions"}, "");
  auto c = std::make_shared<AnimatorController>();
  if (const json* parameters = reader.Member(root, "parameters", "", false)) reader.ReadParameters(*parameters, *c);
  const json& states = reader.Array(*reader.Member(root, "states", "", true), "\"states\"");
  if (states.empty()) reader.Fail("\"states\"", "a controller needs at least one state");
  for (std::size_t i = 0; i < states.size(); ++i) {
    std::string place = "state " + std::to_string(i);
    const json& s = reader.Object(states[i], place);
    reader.OnlyKeys(s, {"name", "clip"}, place);
    const std::string name = reader.String(*reader.Member(s, "name", place, true), place + ", \"name\"");
    if (name.empty() || name == kAnyState) reader.Fail(place + ", \"name\"", "a state needs a name other than \"Any\"");
    if (c->FindState(name) >= 0) reader.Fail(place + ", \"name\"", "a second state " + Quoted(name));
    place = "state " + Quoted(name);
    c->states.emplace_back(name, reader.ReadClip(*reader.Member(s, "clip", place, true), name));
  }
  if (const json* transitions = reader.Member(root, "transitions", "", false)) {
    reader.Array(*transitions, "\"transitions\"");
    for (std::size_t i = 0; i < transitions->size(); ++i) {
      // The file's order is kept and matters: PickTransition takes the first transition that fits.
      c->transitions.push_back(reader.ReadTransition((*transitions)[i], i, *c));
    }
  }
  return c;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& name) {
  // Shared by every scene of the process, which may load on several threads.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> cache;
  // Held while reading and parsing too, so two threads that ask for the same file load it once. A
  // failure throws before the entry is made, so the next call tries again.
  const std::lock_guard lock(mutex);
  const std::filesystem::path relative = std::filesystem::path("animators") / (name + ".json");
  // The full path is the key, so the same name under another resource root gets its own entry.
  // Entries are never dropped: a file changed on disk later is not read again.
  const std::string file = (Resources::Root() / relative).string();
  if (const auto it = cache.find(file); it != cache.end()) return it->second;
  const std::optional<std::string> text = Resources::ReadFile(relative);
  if (!text) throw DataError(file + ": the animator asset is missing or unreadable");
  auto controller = Parse(*text, file);
  cache.emplace(file, controller);
  return controller;
}

// --- Animator ----------------------------------------------------------------------------------

void Animator::Describe(FieldTable<Animator>& t) { t.Field("controller", &Animator::controller); }

// Starts over: every parameter becomes false and the first state is entered at time 0. A null
// controller is accepted and leaves the animator idle, since Update then returns at once.
void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  _controller = std::move(c);
  _bools.clear();
  _triggers.clear();
  _targets.clear();
  if (_controller) {
    for (const auto& [name, type] : _controller->parameters) {
      (type == AnimatorController::ParameterType::Bool ? _bools : _triggers)[name] = false;
    }
  }
  EnterState(0);
  // Before the object wakes, the lookup is left to Awake; until then the target lists are empty
  // and ApplyPose writes nothing.
  if (HasAwoken()) ResolveTargets();
}

// A name that is not a bool of this controller is ignored, and so is the name of a trigger, as the
// two kinds live in separate maps.
void Animator::SetBool(std::string_view name, bool value) {
  if (const auto it = _bools.find(name); it != _bools.end()) it->second = value;
}

bool Animator::GetBool(std::string_view name) const {
  const auto it = _bools.find(name);
  return it != _bools.end() && it->second;
}

// Stays set until a transition that asks for it is taken, ResetTrigger is called or a controller
// is set. It is a flag, not a count: setting it twice before an update still allows one
// transition.
void Animator::SetTrigger(std::string_view name) {
  if (const auto it = _triggers.find(name); it != _triggers.end()) it->second = true;
}

void Animator::ResetTrigger(std::string_view name) {
  if (const auto it = _triggers.find(name); it != _triggers.end()) it->second = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
  const auto it = _triggers.find(name);
  return it != _triggers.end() && it->second;
}

const std::string& Animator::CurrentState() const {
  // Static because the function returns a reference; a local empty string would be gone when the
  // caller reads it.
  static const std::string kNone;
  if (!_controller || _state < 0 || static_cast<std::size_t>(_state) >= _controller->states.size()) return kNone;
  return _controller->states[static_cast<std::size_t>(_state)].first;
}

void Animator::LoadController() {
  // A controller already in place wins over the asset name, which also makes a second call
  // harmless.
  if (_controller || controller.empty()) return;
  try {
    SetController(AnimatorController::Load(controller));
  } catch (const DataError& e) {
    // The error from Load names only the asset; the path tells which of the objects using it asked
    // for it.
    throw DataError(std::string(e.what()) + " (the animator on " + Quoted(Object().Path()) + ")");
  }
}

void Animator::Awake() {
  if (!_controller && !controller.empty()) {
    LoadController();
    return;
  }
  // Reached when a controller was set before waking, with the lookup still to be done, or when
  // there is none.
  ResolveTargets();
}

// Loads ahead of Awake, so a missing or faulty asset is thrown from this call; the first such
// error ends the walk.
void LoadAnimatorControllers(Scene& scene) {
  for (const std::unique_ptr<WorldObject>& object : scene.Objects()) {
    for (Animator* animator : object->GetComponents<Animator>()) animator->LoadController();
  }
}

void Animator::EnterState(int state) {
  _state = state;
  _stateTime = 0.0;
  _loops = 0;
  // Marks that no frame of this state has been played, so that an event at time 0 is called by the
  // next update.
  _fresh = true;
}

// Children are searched only here, so one added or renamed later is not picked up until the lookup
// runs again.
void Animator::ResolveTargets() {
  _targets.clear();
  if (!_controller) return;
  // Several channels and states often move the same child; a missing one is reported once per
  // lookup, not once per channel.
  std::set<std::string, std::less<>> reported;
  Transform& root = GetTransform();
  for (const auto& [state, clip] : _controller->states) {
    std::vector<Handle<WorldObject>>& targets = _targets.emplace_back();
    for (const AnimationChannel& channel : clip.channels) {
      Transform* t = channel.target.empty() ? &root : root.Find(channel.target);
      if (t == nullptr) {
        if (reported.insert(channel.target).second) {
          std::cerr << "Animator on " << Quoted(Object().Path()) << ": no child " << Quoted(channel.target)
                    << "; its channels are skipped\n";
        }
        // The empty handle holds the channel's place; without it the later channels would move the
        // wrong objects.
        targets.emplace_back();
        continue;
      }
      targets.push_back(t->Object().GetHandle());
    }
  }
}

// The frame covers the time after `from` up to and including `to`, so a moment on the border of
// two frames counts once: 0.5 belongs to the frame 0.4 to 0.5, not to 0.5 to 0.6. Only a fresh
// state counts its starting moment as well.
bool Animator::Pass::Passes(double at) const { return (fresh || !TimeReached(from, at)) && TimeReached(to, at); }

void Animator::Update() {
  if (!_controller || _controller->states.empty()) return;
  // Held for the whole tick: an event's operation may hand the animator another controller.
  const std::shared_ptr<const AnimatorController> controller = _controller;
  const AnimationClip& clip = controller->states[static_cast<std::size_t>(_state)].second;
  const double length = clip.length;
  const bool loop = clip.loop && length > 0.0;

  const Pass pass{_stateTime, _stateTime + DeltaTime(), _fresh};
  // Cleared before the events run, so that an operation which sets another controller leaves that
  // one marked fresh.
  _fresh = false;
  // Loop k's moments lie k lengths on; one loop more catches the next loop's start when the
  // rounding allowance counts it as reached.
  const long long loopsPassed = loop ? std::min(static_cast<long long>(pass.to / length), kMaxLoopsPerFrame) + 1 : 0;
  // Going loop by loop keeps the calls in time order. With a length of 0.5 s, an event at 0.2 and
  // a frame from 0.1 to 0.8, it is called for 0.2 and 0.7, while 1.2 is not reached.
  for (long long k = 0; k <= loopsPassed; ++k) {
    for (const AnimationEvent& e : clip.events) {
      if (!pass.Passes(e.time + static_cast<double>(k) * length)) continue;
      CallOperation(Object(), e.operation);
      // The operation may have destroyed this animator or replaced its controller; the remaining
      // events and the time of this pass then no longer apply.
      if (!IsLive() || _controller != controller) return;
    }
  }

  // Comes after the events, so a parameter set by an operation can cause a transition in the same
  // frame.
  if (const AnimatorTransition* t = PickTransition(pass)) {
    // Only the triggers of the transition taken are used up; others stay set for a later one.
    // Bools are not in this map and keep their value.
    for (const AnimatorTransition::Condition& c : t->conditions) {
      if (const auto it = _triggers.find(c.parameter); it != _triggers.end()) it->second = false;
    }
    // The new state starts at exactly 0: time beyond the exit point is dropped. Its pose at 0 is
    // shown in this frame, its events wait for the next update.
    EnterState(controller->FindState(t->to));
    ApplyPose();
    return;
  }

  if (loop) {
    long long wraps = std::min(static_cast<long long>(pass.to / length), kMaxLoopsPerFrame);
    // A time just short of the loop's end counts as the end, in line with the event loop above.
    // The rest is then slightly negative, which the max below lifts to 0. In the plain case, 5 s
    // in a 2 s clip gives 2 wraps and leaves 1 s.
    if (TimeReached(pass.to, static_cast<double>(wraps + 1) * length)) ++wraps;
    _stateTime = std::max(0.0, pass.to - static_cast<double>(wraps) * length);
    // After the cap on loops more than a whole length can be left: 2 s in a clip of 0.001 s takes
    // off 1000 loops and leaves about 1 s. The clip then restarts.
    if (_stateTime >= length) _stateTime = 0.0;
    _loops = std::min(_loops + wraps, kMaxLoops);
  } else {
    // Runs on past the clip's end, so an exit time above 1 can still be reached; ApplyPose holds
    // the last pose meanwhile.
    _stateTime = pass.to;
  }
  ApplyPose();
}

// Transitions from "Any" are tried before those of the current state, each group in list order,
// and the first that fits wins. The result points into the controller, so the caller must keep
// that alive while using it.
const AnimatorTransition* Animator::PickTransition(const Pass& pass) const {
  const std::string& current = CurrentState();
  for (const bool fromAny : {true, false}) {
    for (const AnimatorTransition& t : _controller->transitions) {
      // A transition from "Any" into the current state is skipped; otherwise one whose bool stays
      // true would restart the state in every frame. A state may still name itself as its source.
      if (fromAny ? (t.from != kAnyState || t.to == current) : t.from != current) continue;
      // Parse rules this out, but a controller put together in code may name a state that does not
      // exist, and entering -1 would break the indexing in Update.
      if (_controller->FindState(t.to) < 0) continue;
      if (!ConditionsHold(t)) continue;
      if (t.hasExitTime && !ExitTimeReached(t, pass)) continue;
      return &t;
    }
  }
  return nullptr;
}

// All conditions must hold, and an empty list does, which leaves the decision to the exit time. A
// parameter unknown to the controller blocks the transition.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const AnimatorTransition::Condition& c : t.conditions) {
    const auto type = _controller->parameters.find(c.parameter);
    if (type == _controller->parameters.end()) return false;
    if (type->second == AnimatorController::ParameterType::Trigger) {
      if (!IsTriggerSet(c.parameter)) return false;
    } else if (GetBool(c.parameter) != c.value) {
      return false;
    }
  }
  return true;
}

bool Animator::ExitTimeReached(const AnimatorTransition& t, const Pass& pass) const {
  const AnimationClip& clip = _controller->states[static_cast<std::size_t>(_state)].second;
  const double length = clip.length;
  const double exitAt = static_cast<double>(t.exitTime) * length;
  // Without looping, the exit time stays reached, so the transition can still wait for its
  // conditions. A looping clip offers it only in the frame that passes the point, and then again a
  // loop later.
  if (!clip.loop || length <= 0.0) return TimeReached(pass.to, exitAt);
  // The exit point recurs every loop from its first time on; in this loop's seconds the first
  // one lies `_loops` lengths earlier.
  const double first = exitAt - static_cast<double>(_loops) * length;
  // Starts at the last exit point not after `from`, but never before the first. With length 2,
  // exit time 0.75 and 3 loops done, `first` is 1.5 - 6 = -4.5; a frame from 1.4 to 1.6 gives n =
  // 2, at -0.5, which is past, and then n = 3, at 1.5, which passes.
  double n = std::max(0.0, std::floor((pass.from - first) / length));
  for (int guard = 0; guard <= kMaxLoopsPerFrame + 2; ++guard, n += 1.0) {
    const double at = first + n * length;
    if (pass.Passes(at)) return true;
    // Later points lie still further ahead, so the search can stop.
    if (!TimeReached(pass.to, at)) return false;
  }
  return false;
}

void Animator::ApplyPose() {
  // Also covers a negative state, which becomes a huge index in the cast, and target lists not yet
  // filled.
  if (!_controller || static_cast<std::size_t>(_state) >= _targets.size()) return;
  const AnimationClip& clip = _controller->states[static_cast<std::size_t>(_state)].second;
  const std::vector<Handle<WorldObject>>& targets = _targets[static_cast<std::size_t>(_state)];
  const float time = clip.loop ? static_cast<float>(_stateTime) : std::min(static_cast<float>(_stateTime), clip.length);
  // Writes only what the clip has channels for; anything else keeps the value an earlier state
  // gave it. If two channels drive the same property of one object, the later one wins.
  for (std::size_t i = 0; i < clip.channels.size() && i < targets.size(); ++i) {
    const AnimationChannel& channel = clip.channels[i];
    WorldObject* target = targets[i].Get();
    // Skips children that were not found or no longer exist, and channels without keys, which
    // Sample can't take.
    if (target == nullptr || channel.keys.empty()) continue;
    const glm::vec3 value = Sample(channel.keys, time);
    Transform& t = target->GetTransform();
    switch (channel.property) {
      case AnimationChannel::Property::LocalPosition:
        t.SetLocalPosition(value);
        break;
      case AnimationChannel::Property::LocalRotation:
        t.SetLocalEulerAngles(value);
        break;
      case AnimationChannel::Property::LocalScale:
        t.SetLocalScale(value);
        break;
    }
  }
}

}  // namespace engine
