#pragma once

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace game {

/// Moves a camera at a constant velocity along the camera's own axes (for filming the town).
class CreativeCamera : public engine::Component {
 public:
  /// Units per second along `cam`'s right, up and forward axes.
  glm::vec3 speed{0.0f};
  engine::Transform* cam = nullptr;

  static void Describe(engine::FieldTable<CreativeCamera>& t);

 protected:
  void Update() override;
};

}  // namespace game
