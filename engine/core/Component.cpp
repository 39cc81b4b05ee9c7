/*
 * Switches a component in and out of the live state, guards its once-only hooks, and hands timed
 * work to the scene's routines with the component as owner.
 */
#include "engine/core/Component.h"

#include "engine/core/Scene.h"

namespace engine {

float Component::DeltaTime() const { return GetScene().DeltaTime(); }

void Component::SetEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  // Only the flag changes in these cases; `WakeComponent` reads it when the component is next
  // woken.
  if (!GetScene().HasBegun() || !_object->ActiveInHierarchy() || _object->IsDestroyed()) return;
  if (enabled) {
    GetScene().WakeComponent(*this);
  } else if (_live) {
    // Cleared before the hook, so that a re-enable from inside `OnDisable` wakes the component
    // again.
    _live = false;
    OnDisable();
  }
}

void Component::RunAwake() {
  if (_awoken) return;
  // Set before the hook: an `Awake` that disables and re-enables its component gets back here
  // through `WakeComponent`, and must not run twice.
  _awoken = true;
  Awake();
}

void Component::RunStart() {
  if (_started) return;
  _started = true;
  Start();
}

RoutineId Component::StartRoutine(Routine routine) {
  // A routine of an inactive object would end at once; like a disabled object, it never runs.
  if (!_object->ActiveInHierarchy() || _object->IsDestroyed()) return 0;
  Scene& scene = GetScene();
  return scene.Routines().Start(*this, std::move(routine), scene.FrameCount());
}

void Component::StopRoutine(RoutineId id) { GetScene().Routines().Stop(id); }
void Component::StopAllRoutines() { GetScene().Routines().StopAll(*this); }

void Component::Invoke(std::string name, float delay, std::function<void()> fn) {
  Scene& scene = GetScene();
  scene.Routines().Invoke(*this, std::move(name), delay, std::move(fn), scene.FrameCount());
}

void Component::CancelInvoke(std::string_view name) { GetScene().Routines().CancelInvoke(*this, name); }
bool Component::IsInvoking(std::string_view name) const { return GetScene().Routines().IsInvoking(*this, name); }

}  // namespace engine
