#pragma once

#include "engine/core/Component.h"

namespace game {

/// Keeps a cloud facing directly away from the main camera found at start (world up kept up),
/// even if another camera becomes the main one later.
class Cloud : public engine::Component {
 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Transform* _transform = nullptr;
  /// Null when the scene had no main camera at start: the cloud then keeps its rotation.
  engine::Transform* _camera = nullptr;
};

}  // namespace game
