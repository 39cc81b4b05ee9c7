#pragma once

#include <vector>

#include <glm/vec2.hpp>

namespace platform::gles3 {

struct SpriteFrame;

/// A textured quad in a rectangle's local space.
struct SpriteQuad {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};
};

/// A textured triangle in a rectangle's local space.
struct SpriteTriangle {
  glm::vec2 position[3];
  glm::vec2 uv[3];
};

/// A sprite stretched over the rectangle [rectMin, rectMin + rectSize]. A simple sprite is one
/// quad. A sliced sprite is up to nine: the corners keep their size, the edges stretch along
/// their side, the middle both ways. Borders measure `frame.border / frame.pixelsPerUnit` local
/// units, all shrunk by the same factor where the rectangle is smaller than two of them, so
/// rounded corners stay round. Nothing for a rectangle without area.
std::vector<SpriteQuad> SliceSprite(const SpriteFrame& frame, glm::vec2 rectMin, glm::vec2 rectSize);

/// Shrinks the rectangle to `aspect` (width over height) along one axis, keeping the point at
/// `pivot` (a fraction of the rectangle) where it was.
void PreserveAspect(glm::vec2& rectMin, glm::vec2& rectSize, glm::vec2 pivot, float aspect);

/// A radial fill: the part of the rectangle swept clockwise from twelve o'clock round its
/// centre through `amount` of a turn (0 to 1), as a fan of triangles with the texture mapped
/// as for the whole rectangle.
std::vector<SpriteTriangle> RadialFill(glm::vec2 rectMin, glm::vec2 rectSize, glm::vec2 uvMin, glm::vec2 uvMax,
                                       float amount);

}  // namespace platform::gles3
