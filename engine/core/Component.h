#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Handle.h"
#include "engine/core/WorldObject.h"
#include "engine/routine/Routine.h"

namespace engine {

class Collider;
class Scene;

/// Base of every behaviour on a world object.
///
/// Hooks, and when the scene calls them:
/// - `Awake`: once, the first time the object is active in the hierarchy (at scene load for
///   active objects, at cloning for active clones, otherwise at first activation). All creation
///   hooks of a scene load run before any start hook.
/// - `OnEnable` / `OnDisable`: whenever the component starts or stops being live (enabled and
///   its object active in the hierarchy).
/// - `Start`: once, in the start phase of the first frame in which the component is live.
/// - `FixedUpdate`, `Update`, `LateUpdate`: each step or frame while live.
/// - `OnTriggerEnter` / `OnTriggerExit`, `OnTap`: from the physics and tap phases.
/// - `OnDestroy`: when the object is destroyed (also at shutdown), only if `Awake` ran; every
///   other object is still readable then.
class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  WorldObject& Object() const { return *_object; }
  Transform& GetTransform() const { return _object->GetTransform(); }
  Scene& GetScene() const { return _object->GetScene(); }

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  /// Enabled and on an object that is active in the hierarchy.
  bool IsLive() const { return _enabled && _object->ActiveInHierarchy() && !_object->IsDestroyed(); }
  bool HasStarted() const { return _started; }
  bool HasAwoken() const { return _awoken; }

  template <class T>
  T* GetComponent() const {
    return _object->GetComponent<T>();
  }

  /// The frame's delta time in seconds (scaled, clamped).
  float DeltaTime() const;

  /// Starts a timed routine owned by this component: its first steps run at once; it ends,
  /// without running further, when this object is deactivated or destroyed.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  /// Calls `fn` once after `delay` seconds, under `name`; dropped if the object is destroyed.
  void Invoke(std::string name, float delay, std::function<void()> fn);
  void CancelInvoke(std::string_view name);
  bool IsInvoking(std::string_view name) const;

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  // The frame keeps a list of live components per tick; the base ticks take their component
  // off their list the first time they run, so only components that tick are visited.
  virtual void FixedUpdate() { _ticks &= static_cast<std::uint8_t>(~kFixedTick); }
  virtual void Update() { _ticks &= static_cast<std::uint8_t>(~kFrameTick); }
  virtual void LateUpdate() { _ticks &= static_cast<std::uint8_t>(~kLateTick); }
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  /// The pointer went down on a collider of this object this frame.
  virtual void OnTap() {}

 private:
  friend class WorldObject;
  friend class TickList;
  friend class Scene;
  friend class PhysicsWorld;
  friend class SceneLoader;

  void RunAwake();
  void RunStart();

  WorldObject* _object = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _live = false;  // OnEnable ran without a matching OnDisable
  /// Which ticks this component may have (a bit goes when the base tick runs), and which tick
  /// lists hold it now.
  static constexpr std::uint8_t kStartList = 1, kFixedTick = 2, kFrameTick = 4, kLateTick = 8;
  std::uint8_t _ticks = kFixedTick | kFrameTick | kLateTick;
  std::uint8_t _listed = 0;
  /// Order of attachment within the scene: with the object's serial, the frame order.
  std::uint64_t _order = 0;
};

}  // namespace engine
