#pragma once

#include <glm/vec4.hpp>

namespace game {

/// Alpha edits of a colour (r, g, b, a in x, y, z, w). Every operation returns a new colour.
class ColorExtension {
 public:
  static glm::vec4 SetTransparent(const glm::vec4& col) { return {col.x, col.y, col.z, 0.0f}; }
  static glm::vec4 SetOpaque(const glm::vec4& col) { return {col.x, col.y, col.z, 1.0f}; }
  static glm::vec4 CopyWithAlpha(const glm::vec4& col, float alpha) { return {col.x, col.y, col.z, alpha}; }
};

}  // namespace game
