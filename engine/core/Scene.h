#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Random.h"
#include "engine/core/SceneState.h"
#include "engine/core/SceneSystem.h"
#include "engine/core/Screen.h"
#include "engine/core/TickList.h"
#include "engine/core/WorldObject.h"
#include "engine/input/Pointer.h"
#include "engine/platform/Haptics.h"
#include "engine/routine/Routine.h"
#include "engine/tween/Tween.h"

namespace engine {

class AudioOut;
class KeyValueStore;
class SaveExchange;
class WallClock;

/// Owns every world object of one running scene and runs the frame.
///
/// One frame (`Step`), in this order:
///  1. dt = real frame time clamped to 1/3 s, times the time scale.
///  2. The pointer is sampled.
///  3. Start hooks of live components that have not started.
///  4. Fixed steps of 0.02 s catch up with dt (at most 8): physics ticks, then trigger detection.
///  5. Taps on colliders.   6. Interface events.
///  7. Frame ticks, in object creation order, components in their order on the object.
///  8. Timed routines and delayed calls that are due resume.
///  9. Tweens advance; completion callbacks run.
/// 10. Late ticks, then late systems (camera rig, layout).
/// 11. Destroyed objects are removed (destroy hooks first, all of them, then removal).
/// 12. Render; then the store commits what was saved during the frame.
class Scene {
 public:
  static constexpr float kMaxDeltaTime = 1.0f / 3.0f;
  static constexpr float kFixedStep = 0.02f;
  static constexpr int kMaxFixedSteps = 8;

  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  /// A new, empty object at the end of the creation order. Once the scene has begun, its
  /// components are woken as they are added.
  WorldObject& CreateObject(std::string name, WorldObject* parent = nullptr);
  /// Clones `original` and its subtree under `parent`: names, tags, layers, active flags, local
  /// transforms, and every component with its designer fields (references into the cloned
  /// subtree point at the clone's counterparts). Active clones wake at once.
  WorldObject& Instantiate(const WorldObject& original, WorldObject* parent = nullptr);
  /// Marks `object` and its subtree for removal at the end of the frame. Handles to them read
  /// null from now on; their tweens, routines and delayed calls end without running again.
  void Destroy(WorldObject& object);

  /// Wakes the loaded scene: every creation hook (and enable hook) of the active objects runs,
  /// all before any start hook.
  void Begin();
  bool HasBegun() const { return _begun; }
  /// Runs one frame of `realDeltaTime` seconds.
  void Step(float realDeltaTime);
  /// Runs every destroy hook (all objects still readable), removes everything, then commits
  /// and syncs the store. The destructor calls it if nobody did.
  void Shutdown();

  /// An object by its path from the root ("Town/Lots/Lot0"), or null.
  WorldObject* Find(std::string_view path) const;
  std::vector<WorldObject*> Roots() const;
  const std::vector<std::unique_ptr<WorldObject>>& Objects() const { return _objects; }

  float DeltaTime() const { return _deltaTime; }
  double Time() const { return _time; }
  std::uint64_t FrameCount() const { return _frame; }
  float TimeScale() const { return _timeScale; }
  void SetTimeScale(float scale) { _timeScale = scale; }

  Pointer& GetPointer() { return _pointer; }
  Random& GetRandom() { return _random; }
  TweenEngine& Tweens() { return _tweens; }
  RoutineScheduler& Routines() { return _routines; }
  /// How many objects the scene has made so far, loaded, created or cloned.
  std::uint64_t ObjectsMade() const { return _nextSerial - 1; }
  /// How many components have been added to the scene's objects so far (a component stays on
  /// its object while the object lives): the same count, no object has a new component.
  std::uint64_t ComponentsMade() const { return _nextComponentOrder - 1; }
  /// How many components have woken (their first activation) so far.
  std::uint64_t ComponentsWoken() const { return _componentsWoken; }
  Screen& GetScreen() { return _screen; }
  const Screen& GetScreen() const { return _screen; }

  /// The save store; null when the scene runs without one.
  KeyValueStore* Store() const { return _store; }
  void SetStore(KeyValueStore* store) { _store = store; }
  /// The platform's sound output; null when silent.
  AudioOut* Audio() const { return _audio; }
  void SetAudio(AudioOut* audio) { _audio = audio; }
  /// The platform's haptics while they are switched on; a silent stand-in while off.
  Haptics& GetHaptics() { return _hapticsOn ? *_haptics : _noHaptics; }
  void SetHaptics(Haptics* haptics) { _haptics = haptics != nullptr ? haptics : &_noHaptics; }
  /// The player's haptics switch: while off no haptic plays. On at start; kept when the
  /// platform's haptics are set again.
  void SetHapticsOn(bool on) { _hapticsOn = on; }
  bool HapticsOn() const { return _hapticsOn; }
  /// Whether the platform's haptics can vibrate at all (the player's switch aside).
  bool HapticsAvailable() const { return _haptics->Available(); }
  /// The player's battery saver: while on, the drivers that draw to a screen draw at most 30
  /// frames a second (and the browser at a smaller scale). Off at start.
  void SetBatterySaver(bool on) { _batterySaver = on; }
  bool BatterySaver() const { return _batterySaver; }
  /// The platform's way to hand out and take in a save code; null where there is none.
  SaveExchange* GetSaveExchange() const { return _saveExchange; }
  void SetSaveExchange(SaveExchange* exchange) { _saveExchange = exchange; }

  /// The platform's wall clock (UTC); null where the run has none (then nothing of the game
  /// depends on the time of day). It must outlive the scene.
  WallClock* Clock() const { return _clock; }
  void SetClock(WallClock* clock) { _clock = clock; }
  /// The drivers say here that the app went away (true: the window minimised, the page hidden)
  /// and came back (false). Going away is told before the pause's commit, so what listeners
  /// save then goes with it; coming back is told before the next frame.
  void SetPaused(bool paused);
  bool Paused() const { return _paused; }
  /// Raised by `SetPaused` when the state changes, with the new state.
  Event<bool>& PauseChanged() { return _pauseChanged; }

  /// The engine module of type T, created on first use.
  template <class T>
  T& System() {
    auto it = _systemsByType.find(std::type_index(typeid(T)));
    if (it != _systemsByType.end()) return static_cast<T&>(*it->second);
    auto owned = std::make_unique<T>(*this);
    T& ref = *owned;
    AddSystem(std::type_index(typeid(T)), std::move(owned));
    return ref;
  }
  /// The scene's state of type T (a `SceneState`), made on first use.
  template <class T>
  T& State() {
    if (T* found = FindState<T>()) return *found;
    auto owned = std::make_unique<T>();
    T& ref = *owned;
    _states.emplace_back(std::type_index(typeid(T)), std::move(owned));
    return ref;
  }
  /// The scene's state of type T, or null before its first use.
  template <class T>
  T* FindState() const {
    for (const auto& [type, state] : _states) {
      if (type == std::type_index(typeid(T))) return static_cast<T*>(state.get());
    }
    return nullptr;
  }

  template <class T>
  T* FindSystem() const {
    auto it = _systemsByType.find(std::type_index(typeid(T)));
    return it == _systemsByType.end() ? nullptr : static_cast<T*>(it->second);
  }

 private:
  friend class WorldObject;
  friend class Component;
  friend class SceneLoader;

  void AddSystem(std::type_index type, std::unique_ptr<SceneSystem> system);
  /// The systems as they are now: one created inside a hook joins from the next phase on.
  const std::vector<SceneSystem*>& SystemsSnapshot();
  void WakeComponent(Component& c);
  /// Runs `tick` on every live, started component of `list`, in frame order.
  void RunTicks(TickList& list, void (Component::*tick)());
  void RunStartHooks();
  void RunFixedSteps();
  void SweepDestroyed();
  WorldObject& CloneSubtree(const WorldObject& original, WorldObject* parent,
                            std::unordered_map<const WorldObject*, WorldObject*>& map);

  // First, so that it goes last: destroy hooks at shutdown still read it.
  std::vector<std::pair<std::type_index, std::unique_ptr<SceneState>>> _states;
  std::vector<std::unique_ptr<WorldObject>> _objects;
  std::vector<WorldObject*> _pendingDestroy;
  /// Buffers kept for `Destroy`'s walk and the batch being removed.
  std::vector<WorldObject*> _destroyStack;
  std::vector<WorldObject*> _destroyBatch;
  std::vector<std::unique_ptr<SceneSystem>> _systems;
  std::vector<SceneSystem*> _systemsSnapshot;
  TickList _toStart{Component::kStartList};
  TickList _fixedTicks{Component::kFixedTick};
  TickList _frameTicks{Component::kFrameTick};
  TickList _lateTicks{Component::kLateTick};
  std::uint64_t _nextComponentOrder = 1;
  std::unordered_map<std::type_index, SceneSystem*> _systemsByType;
  std::uint64_t _nextSerial = 1;
  std::uint64_t _componentsWoken = 0;
  bool _begun = false;
  bool _shutDown = false;

  float _deltaTime = 0.0f;
  float _timeScale = 1.0f;
  double _time = 0.0;
  double _fixedAccumulator = 0.0;
  std::uint64_t _frame = 0;

  Pointer _pointer;
  Random _random;
  TweenEngine _tweens;
  RoutineScheduler _routines;
  Screen _screen;
  KeyValueStore* _store = nullptr;
  AudioOut* _audio = nullptr;
  NoHaptics _noHaptics;
  Haptics* _haptics = &_noHaptics;
  bool _hapticsOn = true;
  bool _batterySaver = false;
  SaveExchange* _saveExchange = nullptr;
  WallClock* _clock = nullptr;
  bool _paused = false;
  Event<bool> _pauseChanged;
};

}  // namespace engine
