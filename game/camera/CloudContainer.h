#pragma once

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace game {

/// Spins a layer of clouds about its own up axis.
class CloudContainer : public engine::Component {
 public:
  /// Degrees per second.
  float speed = 360.0f;

  static void Describe(engine::FieldTable<CloudContainer>& t);

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Transform* _transform = nullptr;
};

}  // namespace game
