#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Handle.h"
#include "engine/core/SceneSystem.h"

namespace engine {

class Button;
class Scene;
class WorldObject;

/// One element found under a screen point.
struct HitResult {
  WorldObject* object = nullptr;
  /// The layer of the element's object.
  int layer = 0;
  /// Larger is nearer the viewer: interface elements sort above the world.
  int sortingOrder = 0;
  /// Distance from the camera for world hits; 0 for interface elements.
  float distance = 0.0f;
};

/// Something that can list what lies under a screen point: an interface canvas, or the world
/// through a camera.
class Raycaster {
 public:
  virtual ~Raycaster() = default;
  /// Appends the hits at `screenPoint` (pixels, origin bottom-left), top-most first.
  virtual void Raycast(glm::vec2 screenPoint, std::vector<HitResult>& out) = 0;
};

/// The scene's interface event system: asks every raycaster what lies under a point, and
/// delivers clicks in the interface phase of the frame.
class EventSystem final : public SceneSystem {
 public:
  explicit EventSystem(Scene& scene) : _scene(scene) {}

  void AddRaycaster(Raycaster* r);
  void RemoveRaycaster(Raycaster* r);

  /// Every hit at `screenPoint`, through all raycasters, top-most first.
  std::vector<HitResult> RaycastAll(glm::vec2 screenPoint) const;
  /// The same into `out` (cleared first), without allocating once `out` has grown.
  void RaycastAll(glm::vec2 screenPoint, std::vector<HitResult>& out) const;
  /// Every hit under the pointer in this frame, top-most first. Taken once per frame, at the
  /// first use (the pointer itself is sampled once per frame); every later use in the frame
  /// reads the same hits.
  const std::vector<HitResult>& PointerHits();

  /// The button a click at `screenPoint` would reach: the first live button up the hierarchy
  /// from the top-most element hit, or null.
  Button* ButtonAt(glm::vec2 screenPoint) const;

  /// Clicks: a press and a release over the same interactable button.
  void InterfaceEvents() override;
  void ObjectRemoved(WorldObject& object) override;

 private:
  Scene& _scene;
  std::vector<Raycaster*> _raycasters;
  std::vector<HitResult> _pointerHits;
  std::uint64_t _pointerHitsFrame = 0;
  bool _hasPointerHits = false;
  Button* _pressed = nullptr;
  Handle<WorldObject> _pressedObject;
};

}  // namespace engine
