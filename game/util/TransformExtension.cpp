#include "game/util/TransformExtension.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Transform.h"

namespace game {

void TransformExtension::SetX(engine::Transform& t, float x) {
  glm::vec3 p = t.Position();
  p.x = x;
  t.SetPosition(p);
}

void TransformExtension::SetLocalX(engine::Transform& t, float x) {
  glm::vec3 p = t.LocalPosition();
  p.x = x;
  t.SetLocalPosition(p);
}

void TransformExtension::RotateZ(engine::Transform& t, float angle) {
  // A turn about the object's own axis multiplies on the right; doing it on the local rotation
  // gives the same world result without a round trip through the parent chain.
  const glm::quat turn = glm::angleAxis(glm::radians(angle), glm::vec3(0.0f, 0.0f, 1.0f));
  t.SetLocalRotation(t.LocalRotation() * turn);
}

}  // namespace game
