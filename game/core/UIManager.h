#pragma once

#include "engine/core/Component.h"
#include "game/core/Singleton.h"

namespace engine {
class Scene;
}

namespace game {

/// The interface canvas's manager and the interface helpers the whole game shares.
class UIManager : public engine::Component, public Singleton<UIManager> {
 public:
  /// Whether the pointer is over an interface element: a hit test at the pointer's position
  /// through every raycaster of the scene's event system, true as soon as one hit object lies on
  /// the interface layer (5).
  static bool IsPointerOverUIObject(engine::Scene& scene);

 protected:
  void Awake() override { RegisterInstance(this); }
};

}  // namespace game
