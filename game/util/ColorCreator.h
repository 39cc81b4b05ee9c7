#pragma once

#include <glm/vec4.hpp>

namespace game {

/// Named constant colours. Constant-initialised, so they are safe to read from any static
/// initialiser.
class ColorCreator {
 public:
  static constexpr glm::vec4 whiteTransparent{1.0f, 1.0f, 1.0f, 0.0f};
  static constexpr glm::vec4 blackTransparent{0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace game
