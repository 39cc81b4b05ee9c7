#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace platform::gles3 {

/// What a vertex of the interface draws.
enum class InterfaceKind : int { Sprite = 0, Text = 1 };

/// How a quad or triangle of the interface is shaded.
struct InterfaceStyle {
  InterfaceKind kind = InterfaceKind::Sprite;
  /// Premultiplied: the sprite's tint, or the text's fill.
  glm::vec4 color{1.0f};
  /// Premultiplied outline colour of text; zero for none.
  glm::vec4 outlineColor{0.0f};
  /// Text only, in font atlas pixels: the outline's width, and how far the fill's edge moves
  /// out (positive) or in (negative) from the glyph's own edge.
  float outlineWidth = 0.0f;
  float edgeShift = 0.0f;
};

struct InterfaceVertex {
  /// Screen pixels (z 0) for canvases; world units for labels in the world.
  glm::vec3 position{0.0f};
  /// In the sprite atlas or the font atlas, by kind.
  glm::vec2 uv{0.0f};
  glm::vec4 color{1.0f};
  glm::vec4 outlineColor{0.0f};
  /// x: kind, y: outline width, z: edge shift, w: unused.
  glm::vec4 params{0.0f};
};

/// The interface's triangles for one draw call: vertices and 32-bit indices, in drawing order.
class InterfaceMesh {
 public:
  void Clear();
  /// A quad from its corners in order round it (lower-left, lower-right, upper-right,
  /// upper-left), texture coordinates from the lower-left to the upper-right corner.
  void AddQuad(const glm::vec3 corners[4], glm::vec2 uvMin, glm::vec2 uvMax, const InterfaceStyle& style);
  void AddTriangle(const glm::vec3 corners[3], const glm::vec2 uv[3], const InterfaceStyle& style);

  const std::vector<InterfaceVertex>& Vertices() const { return _vertices; }
  const std::vector<std::uint32_t>& Indices() const { return _indices; }
  bool Empty() const { return _indices.empty(); }
  /// Trades the triangles for those in `vertices` and `indices` (a renderer keeps what it
  /// uploaded so, without a copy); the statistics stay.
  void Swap(std::vector<InterfaceVertex>& vertices, std::vector<std::uint32_t>& indices) {
    _vertices.swap(vertices);
    _indices.swap(indices);
  }

  /// What went in, for statistics and tests.
  int images = 0;
  int labels = 0;
  int glyphs = 0;

 private:
  InterfaceVertex Vertex(const glm::vec3& p, glm::vec2 uv, const InterfaceStyle& style) const;

  std::vector<InterfaceVertex> _vertices;
  std::vector<std::uint32_t> _indices;
};

}  // namespace platform::gles3
