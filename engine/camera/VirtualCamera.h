#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// A pose and a lens for the main camera to take: the rig (`CameraRig`) puts the main camera
/// where the live virtual camera of highest priority is. The pose is this object's world
/// position and rotation; each frame, after the late ticks, the rig first moves it to `follow`
/// and turns it to `lookAt`.
///
/// `follow` and `lookAt` do not own their targets; when a target's object is removed from the
/// scene the rig clears the reference.
class VirtualCamera : public Component {
 public:
  /// Higher wins; of equal priorities, the camera enabled most recently wins.
  int priority = 0;
  /// Vertical field of view in degrees given to the main camera.
  float fieldOfView = 60.0f;
  /// When set, the pose sits at the target's world position plus `followOffset`.
  Transform* follow = nullptr;
  /// When set, the pose turns its forward axis to the target, keeping world up up.
  Transform* lookAt = nullptr;
  /// World-space offset from `follow`, world units.
  glm::vec3 followOffset{0.0f};

  static void Describe(FieldTable<VirtualCamera>& t);

  /// Applies `follow`, then `lookAt`, to this object's transform. The rig calls it every frame
  /// for every live virtual camera; call it to see the pose before then.
  void UpdatePose();

  glm::vec3 Position() const { return GetTransform().Position(); }
  glm::quat Rotation() const { return GetTransform().Rotation(); }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

}  // namespace engine
