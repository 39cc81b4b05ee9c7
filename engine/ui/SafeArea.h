#pragma once

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// Keeps an interface element inside the screen's safe area (`Screen::safeTop` and the other
/// insets, in pixels). The element's rectangle as designed is moved in from each edge it is
/// anchored to by that edge's inset, in canvas units: anchored to the top, it moves down by the
/// top inset; to the bottom, up by the bottom inset; stretched between two edges, it shrinks by
/// both. Centred axes are left alone. Applied on waking and whenever the insets change.
class SafeArea : public Component {
 public:
  static void Describe(FieldTable<SafeArea>& t);

  /// Places the element again for the current insets.
  void Apply();

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  glm::vec2 _position{0.0f};
  glm::vec2 _size{0.0f};
  glm::vec4 _applied{-1.0f};
  float _appliedScale = -1.0f;
};

}  // namespace engine
