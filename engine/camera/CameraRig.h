#pragma once

#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/SceneSystem.h"
#include "engine/tween/Easing.h"

namespace engine {

class Camera;
class Scene;
class VirtualCamera;
class WorldObject;

/// Where a camera is and how wide it sees: world position, world rotation, vertical field of
/// view in degrees.
struct CameraPose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fieldOfView = 60.0f;
};

/// The scene's camera rig: it drives the main camera from the virtual cameras. A scene system,
/// created by the first camera or virtual camera that wakes, so that it runs once per frame
/// after every late tick, whatever the creation order of the objects (a follow target moved in
/// a late tick is followed the same frame).
///
/// Each frame, in the late phase:
///  1. every live virtual camera updates its pose (follow, then look-at);
///  2. the live virtual camera of highest priority is picked (ties: the one enabled most
///     recently);
///  3. the main camera takes its pose and field of view (an orthographic main camera keeps its
///     size). When the pick changes, the main camera blends from where it is to the new pick
///     over `kBlendSeconds` of frame time with the `kBlendEase` curve, following the new pick
///     as it moves; a change during a blend starts a new blend from the blended pose. The frame
///     in which the change is seen counts towards the blend.
///
/// The first pick in the life of the scene cuts: the main camera's pose before then is not a
/// virtual camera's, and the opening shot should not sweep in from it. With no live virtual
/// camera the main camera is left where it is, and the next pick blends from there. Without a
/// main camera the rig waits.
///
/// The rig also keeps the scene's live cameras, so that finding the main camera takes no scan
/// of the scene. It holds plain pointers to cameras and virtual cameras, dropped by their own
/// disable and destroy hooks and when their objects are removed.
class CameraRig final : public SceneSystem {
 public:
  static constexpr float kBlendSeconds = 2.0f;
  static constexpr Ease kBlendEase = Ease::InOutSine;

  explicit CameraRig(Scene& scene) : _scene(scene) {}

  /// Before other late systems, which may read the main camera.
  int Order() const override { return -100; }
  void Late() override;
  void ObjectRemoved(WorldObject& object) override;

  /// The virtual camera driving the main camera; null before the first pick and while no
  /// virtual camera is live.
  VirtualCamera* ActiveVirtualCamera() const { return _active; }
  /// The live virtual camera that would be picked now, or null.
  VirtualCamera* PickVirtualCamera() const;
  bool IsBlending() const { return _blending; }
  /// The fraction of the blend time gone, 0 to 1 (before easing); 1 when not blending.
  float BlendProgress() const;
  /// Live cameras, in the order they were enabled.
  const std::vector<Camera*>& LiveCameras() const { return _cameras; }

 private:
  friend class Camera;
  friend class VirtualCamera;

  struct Entry {
    VirtualCamera* camera = nullptr;
    bool live = false;
    /// Order of the last enable; larger is more recent.
    std::uint64_t enabledAt = 0;
  };

  void AddCamera(Camera& camera);
  void RemoveCamera(Camera& camera);
  /// A virtual camera that has woken; its references are cleared when targets go away.
  void Track(VirtualCamera& camera);
  void Untrack(VirtualCamera& camera);
  void SetLive(VirtualCamera& camera, bool live);
  Entry& EntryFor(VirtualCamera& camera);

  Scene& _scene;
  std::vector<Camera*> _cameras;
  std::vector<Entry> _virtualCameras;
  std::uint64_t _nextEnable = 1;

  VirtualCamera* _active = nullptr;
  bool _hasPicked = false;
  bool _blending = false;
  double _blendElapsed = 0.0;
  CameraPose _blendFrom;
};

}  // namespace engine
