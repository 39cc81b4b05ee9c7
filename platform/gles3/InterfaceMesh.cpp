/*
 * Collects interface geometry as one indexed triangle list, copying the style into each vertex so
 * that sprites and text can share a draw call. The counters are raised by the code that fills the
 * mesh; Clear resets them with the geometry.
 */
#include "platform/gles3/InterfaceMesh.h"

namespace platform::gles3 {

void InterfaceMesh::Clear() {
  _vertices.clear();
  _indices.clear();
  images = labels = glyphs = 0;
}

InterfaceVertex InterfaceMesh::Vertex(const glm::vec3& p, glm::vec2 uv, const InterfaceStyle& style) const {
  InterfaceVertex v;
  v.position = p;
  v.uv = uv;
  v.color = style.color;
  v.outlineColor = style.outlineColor;
  // The kind travels as a float, 0 or 1, which the fragment shader splits at 0.5.
  v.params = {static_cast<float>(style.kind), style.outlineWidth, style.edgeShift, 0.0f};
  return v;
}

void InterfaceMesh::AddQuad(const glm::vec3 corners[4], glm::vec2 uvMin, glm::vec2 uvMax, const InterfaceStyle& style) {
  // Taken before the vertices are added: a second quad starts at 4 and gets indices 4, 5, 6, 4, 6,
  // 7.
  const auto base = static_cast<std::uint32_t>(_vertices.size());
  _vertices.push_back(Vertex(corners[0], uvMin, style));
  _vertices.push_back(Vertex(corners[1], {uvMax.x, uvMin.y}, style));
  _vertices.push_back(Vertex(corners[2], uvMax, style));
  _vertices.push_back(Vertex(corners[3], {uvMin.x, uvMax.y}, style));
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) _indices.push_back(base + i);
}

void InterfaceMesh::AddTriangle(const glm::vec3 corners[3], const glm::vec2 uv[3], const InterfaceStyle& style) {
  const auto base = static_cast<std::uint32_t>(_vertices.size());
  for (int i = 0; i < 3; ++i) _vertices.push_back(Vertex(corners[i], uv[i], style));
  for (std::uint32_t i : {0u, 1u, 2u}) _indices.push_back(base + i);
}

}  // namespace platform::gles3
