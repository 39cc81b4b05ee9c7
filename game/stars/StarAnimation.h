#pragma once

#include "engine/core/Component.h"

namespace game {

/// Bobs and spins the transform it sits on (a star's root or its model): the bob adds a step of
/// sin(phase) x 0.0015 to the world y every frame, the phase running at 2 rad/s from a random
/// start so stars bob out of step; the spin is 50 degrees per second about the local z axis.
class StarAnimation : public engine::Component {
 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Transform* _transform = nullptr;
  /// Radians per second.
  float _sinMoveSpeed = 2.0f;
  /// World units per frame at full swing.
  float _sinMovePower = 0.0015f;
  float _time = 0.0f;
};

}  // namespace game
