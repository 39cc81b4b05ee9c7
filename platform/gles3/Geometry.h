#pragma once

#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "engine/render/Mesh.h"

namespace platform::gles3 {

/// One corner of a flat-shaded triangle: every corner of a face carries the face's normal.
struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
};

/// Axis-aligned bounds; empty until a point is added.
struct Bounds {
  glm::vec3 min{1e30f};
  glm::vec3 max{-1e30f};
  bool Empty() const { return min.x > max.x; }
  // Inline: the draw list adds every caster's box each frame.
  void Add(const glm::vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  void Add(const Bounds& b) {
    if (b.Empty()) return;
    Add(b.min);
    Add(b.max);
  }
  glm::vec3 Center() const { return (min + max) * 0.5f; }
  glm::vec3 Extent() const { return (max - min) * 0.5f; }
};

/// How finely a shape is cut: in full, or coarse for a part a few pixels across (see
/// `HasCoarseForm`).
enum class Detail { kFull, kCoarse };

/// The triangles of a procedural shape, centred on the origin inside the unit box, three
/// vertices per triangle. Winding: the cross product of (b - a) and (c - a) points out of the
/// shape, which the renderer draws with clockwise front faces (the left-handed view). Built
/// once per shape and kept.
///
/// - box: the unit cube; roundedBox: the cube with chamfered edges and corners;
/// - cylinder: 12 facets, radius 0.5, along y; cone: 12 facets, base at y = -0.5, tip at +0.5;
/// - sphere: a once-subdivided icosahedron of radius 0.5;
/// - plane: the unit square in x-z, both faces (up and down);
/// - wedge: the ramp that rises from the bottom front edge (y = -0.5, z = -0.5) to the top
///   back edge (y = 0.5, z = 0.5), closed by its bottom, back and two sides.
///
/// Coarse, the round shapes take fewer triangles: the cylinder and the cone 6 facets, the
/// sphere the icosahedron itself (20 faces), the rounded box the plain box; the others are as
/// in full.
const std::vector<Vertex>& ShapeTriangles(engine::Shape shape, Detail detail = Detail::kFull);

/// Whether a shape has fewer triangles coarse than in full.
bool HasCoarseForm(engine::Shape shape);

/// How far, at most, the placed part's coarse surface lies from its full one, in the mesh's
/// units (0 for a shape without a coarse form): a fifth of a sphere's radius, a tenth and a bit
/// of a cylinder's or cone's (the radius across it when the part is not turned), the chamfer of
/// a rounded box.
float CoarseError(const engine::MeshPart& part);

/// Appends `part`'s shape, scaled, rotated (Euler degrees, z then x then y) and moved by the
/// part's values, to `out`; the winding stays outward for mirroring scales too, and normals
/// are recomputed from the placed faces.
void AppendPart(const engine::MeshPart& part, std::vector<Vertex>& out, Detail detail = Detail::kFull);

}  // namespace platform::gles3
