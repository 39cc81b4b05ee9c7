#pragma once

namespace engine {
class Transform;
}

namespace game {

/// Single-axis edits of a transform.
class TransformExtension {
 public:
  /// Moves `t` so that its world position's x is `x`; world y and z stay.
  static void SetX(engine::Transform& t, float x);
  /// Sets the local position's x to `x`; local y and z stay.
  static void SetLocalX(engine::Transform& t, float x);
  /// Turns `t` by `angle` degrees about its own z axis, after its current rotation.
  static void RotateZ(engine::Transform& t, float angle);
};

}  // namespace game
