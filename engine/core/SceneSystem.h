#pragma once

namespace engine {

class Scene;
class WorldObject;

/// An engine module that takes part in the frame (physics, interface events, the camera rig,
/// rendering). The scene calls each hook at its fixed place in the frame; systems run in
/// ascending `Order()` within a hook.
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual int Order() const { return 0; }
  /// After each fixed step's physics ticks (trigger detection).
  virtual void AfterFixedStep(float /*step*/) {}
  /// Taps on colliders, in a frame where the pointer went down.
  virtual void Taps() {}
  /// Interface events: clicks and hit tests.
  virtual void InterfaceEvents() {}
  /// After the late ticks (camera rig, layout).
  virtual void Late() {}
  /// Last: drawing, for backends with a GPU.
  virtual void Render() {}
  /// An object is about to be removed from the scene; drop every reference to it.
  virtual void ObjectRemoved(WorldObject& /*object*/) {}
};

}  // namespace engine
