#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// One animated property of a named child transform: keyframes (time in seconds, value) in
/// time order, interpolated linearly and held before the first and after the last. Rotations
/// are local Euler angles in degrees, interpolated per axis.
///
/// In JSON: {"target": "Model/LegL", "property": "position" | "rotation" | "scale",
///           "keys": [[time, [x, y, z]], ...]}.
struct AnimationChannel {
  enum class Property { LocalPosition, LocalRotation, LocalScale };
  /// Path of the child transform below the animator's object ("" for the object itself).
  std::string target;
  Property property = Property::LocalRotation;
  std::vector<std::pair<float, glm::vec3>> keys;
};

/// At `time` seconds into a clip, the operation named `operation` is called on every live
/// component of the animator's object that declares it (see `FieldTable::Operation`), once each
/// time the clip's time passes it. In JSON: {"time": 1.2, "operation": "KeepMoving"}.
struct AnimationEvent {
  float time = 0.0f;
  std::string operation;
};

/// A short procedural clip: a walk cycle, putting mail, waving. A clip that does not loop holds
/// its last pose once played. In JSON: {"length": 1.2, "loop": false, "channels": [...],
/// "events": [...]}; "length" (seconds, above 0) is required.
struct AnimationClip {
  /// The state's name.
  std::string name;
  float length = 1.0f;
  bool loop = false;
  std::vector<AnimationChannel> channels;
  /// In time order.
  std::vector<AnimationEvent> events;
};

/// How the animator leaves a state. Conditions all hold; a trigger condition consumes its
/// trigger when the transition is taken. With `hasExitTime` the transition waits until the
/// state's clip has played to `exitTime` (a fraction of its length; 1 = its end): a clip that
/// does not loop may leave in any frame from then on, a looping one only in a frame whose time
/// passes that point of a loop (`exitTime` 2.5: half-way through the third loop, or a later
/// loop's half-way point). A transition needs conditions, an exit time or both.
///
/// In JSON: {"from": "Walk" | "Any", "to": "PutMail", "conditions": [{"parameter": "IsMove",
/// "value": false}, {"parameter": "PutMail"}], "hasExitTime": true, "exitTime": 1}.
struct AnimatorTransition {
  /// Source state, or "Any" for every state but the destination.
  std::string from;
  std::string to;
  struct Condition {
    std::string parameter;
    /// For bools: the value that must hold. Triggers need only be set.
    bool value = true;
  };
  std::vector<Condition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;
};

/// States, parameters and transitions of one kind of animated thing; shared, read-only.
///
/// In JSON: {"parameters": {"IsMove": "bool", "Waving": "trigger"},
///           "states": [{"name": "Idle", "clip": {...}}, ...], "transitions": [...]}.
/// Transitions from "Any" are looked at before those of the current state, each group in file
/// order; the first whose conditions (and exit time) hold is taken, at most one a frame.
struct AnimatorController {
  enum class ParameterType { Bool, Trigger };
  std::map<std::string, ParameterType, std::less<>> parameters;
  /// State name → clip; the first state is the default.
  std::vector<std::pair<std::string, AnimationClip>> states;
  std::vector<AnimatorTransition> transitions;

  /// Reads a controller from JSON text; bad data throws `DataError` naming `fileName`.
  static std::shared_ptr<const AnimatorController> Parse(std::string_view text, const std::string& fileName);
  /// Loads "animators/<name>.json" under the asset root once and keeps it (by the file it
  /// names, so a test that moves the root reads its own files). A missing file is a
  /// `DataError` too.
  static std::shared_ptr<const AnimatorController> Load(const std::string& name);

  /// The index of the state named `name`, or -1.
  int FindState(std::string_view name) const;
};

/// Plays an `AnimatorController` on its object: bool and trigger parameters, states with clips
/// that animate named child transforms, transitions on the parameters, and animation events.
///
/// Each frame tick: the current clip's time advances by the frame time and the events it passes
/// fire in time order (several loops' worth after a long frame); then at most one transition is
/// taken, which restarts the new state's clip at 0; then the channels pose their targets. So an
/// event at a clip's very end fires before an exit-time transition leaves the state. Targets are
/// found when the animator wakes (or gets a controller after); a missing one is reported once
/// on stderr and its channels are skipped. Parameters not in the controller are ignored.
class Animator : public Component {
 public:
  /// The controller's asset name ("Postman" → assets/animators/Postman.json), loaded when the
  /// animator wakes unless a controller was given in code.
  std::string controller;

  static void Describe(FieldTable<Animator>& t);

  /// Starts `c` from its first state with every parameter false.
  void SetController(std::shared_ptr<const AnimatorController> c);
  /// Loads the named controller now, unless one is set; bad data throws `DataError` naming the
  /// file and this animator's object.
  void LoadController();
  const AnimatorController* Controller() const { return _controller.get(); }

  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;

  /// The current state's name ("" without a controller).
  const std::string& CurrentState() const;
  /// Seconds into the current state's clip: within [0, length) for a looping clip; for one that
  /// does not loop, the time since the state began (past its length it holds its last pose).
  float StateTime() const { return static_cast<float>(_stateTime); }

 protected:
  void Awake() override;
  void Update() override;

 private:
  /// The frame's advance of the current clip, in the current loop's seconds.
  struct Pass {
    double from = 0.0;
    double to = 0.0;
    /// The state has just begun: a moment at `from` counts as passed too.
    bool fresh = false;
    bool Passes(double at) const;
  };

  void EnterState(int state);
  void ResolveTargets();
  const AnimatorTransition* PickTransition(const Pass& pass) const;
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool ExitTimeReached(const AnimatorTransition& t, const Pass& pass) const;
  void ApplyPose();

  std::shared_ptr<const AnimatorController> _controller;
  std::map<std::string, bool, std::less<>> _bools;
  std::map<std::string, bool, std::less<>> _triggers;
  int _state = 0;
  /// Seconds into the clip (see `StateTime`); double, so long stays do not lose frames.
  double _stateTime = 0.0;
  /// Loops of a looping clip completed since the state began (for exit times past 1).
  long long _loops = 0;
  bool _fresh = true;
  /// Per state, per channel: the posed object; empty where the target is missing.
  std::vector<std::vector<Handle<WorldObject>>> _targets;
};

/// Loads the controller of every animator in `scene`, on active objects and inactive ones alike,
/// so that a bad animator asset stops the start instead of a frame in the middle of play.
void LoadAnimatorControllers(Scene& scene);

/// Registers "Animator" and, with it, the unit streak "Trail" (engine/render/Trail.h).
void RegisterAnimationComponents();

}  // namespace engine
