#pragma once

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace game {

/// Spins an object about its own z axis.
class Rotator : public engine::Component {
 public:
  /// Degrees per second.
  float speed = 180.0f;

  static void Describe(engine::FieldTable<Rotator>& t);

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Transform* _t = nullptr;
};

}  // namespace game
