#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/render/Mesh.h"
#include "platform/gles3/Geometry.h"

namespace platform::gles3 {

/// A range of the bank's indices.
struct IndexRange {
  int first = 0;
  int count = 0;
};

/// One baked mesh: each submesh's triangles as indices into shared corner positions,
/// contiguous, in submesh order.
struct BakedMesh {
  std::weak_ptr<const engine::Mesh> source;
  /// Dense index in bake order.
  int index = 0;
  /// Index of the first submesh in the bank's submesh list; submesh i is `firstSubmesh + i`.
  int firstSubmesh = 0;
  int submeshCount = 0;
  /// Every submesh at once (the shadow pass draws a mesh in one go).
  IndexRange all;
  /// The mesh's bounding box in its own space: centre and half size.
  glm::vec3 center{0.0f};
  glm::vec3 extent{0.0f};
};

/// The triangles of every mesh drawn so far, baked once per mesh (keyed by the mesh's address,
/// checked against its owner so that a new mesh at a freed address is baked again) into one
/// growing position array and one index array that the renderer uploads when they change.
/// Corners shared by a submesh's triangles are stored once: the renderer shades flat from the
/// faces' screen-space slopes, so a vertex needs no normal and each is shaded once per
/// instance, not once per triangle. Pure CPU: no GL here.
class MeshBank {
 public:
  /// The baked mesh, baking it on first use.
  const BakedMesh& Get(const engine::MeshRef& mesh);

  const std::vector<glm::vec3>& Positions() const { return _positions; }
  /// Absolute indices into `Positions`, three per triangle, wound as `ShapeTriangles`.
  const std::vector<std::uint32_t>& Indices() const { return _indices; }
  /// Index ranges of every baked submesh, by `BakedMesh::firstSubmesh + i`.
  const std::vector<IndexRange>& Submeshes() const { return _submeshes; }
  /// How many meshes were baked (bounds `BakedMesh::index`).
  int MeshCount() const { return _meshCount; }
  /// True once after the arrays changed.
  bool TakeChanged() {
    const bool c = _changed;
    _changed = false;
    return c;
  }

 private:
  std::unordered_map<const engine::Mesh*, BakedMesh> _meshes;
  std::vector<glm::vec3> _positions;
  std::vector<std::uint32_t> _indices;
  std::vector<IndexRange> _submeshes;
  std::vector<Vertex> _scratch;
  int _meshCount = 0;
  bool _changed = false;
};

}  // namespace platform::gles3
