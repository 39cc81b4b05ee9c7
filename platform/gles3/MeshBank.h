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

/// Where one detail of a baked mesh lies in the bank.
struct BakedDetail {
  /// Dense index in bake order (each detail baked has its own).
  int index = 0;
  /// Index of the first submesh in the bank's submesh list; submesh i is `firstSubmesh + i`.
  int firstSubmesh = 0;
  /// Every submesh at once (the shadow pass draws a mesh in one go).
  IndexRange all;
};

/// One baked mesh: each submesh's triangles as indices into shared corner positions,
/// contiguous, in submesh order; in full, and coarse (`Detail::kCoarse`) for when its round
/// parts are a few pixels across.
struct BakedMesh {
  std::weak_ptr<const engine::Mesh> source;
  int submeshCount = 0;
  /// The full detail; `index`, `firstSubmesh` and `all` are its own.
  int index = 0;
  int firstSubmesh = 0;
  IndexRange all;
  BakedDetail Full() const { return {index, firstSubmesh, all}; }
  /// The coarse detail: the full one itself when no part has a coarse form.
  BakedDetail coarse;
  /// The largest `CoarseError` of its parts (0 when none has a coarse form), in the mesh's
  /// space: what decides how far off a mesh is drawn coarse.
  float coarseError = 0.0f;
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
  /// How many mesh details were baked (bounds `BakedMesh::index` and `BakedDetail::index`).
  int MeshCount() const { return _meshCount; }
  /// True once after the arrays changed.
  bool TakeChanged() {
    const bool c = _changed;
    _changed = false;
    return c;
  }

 private:
  BakedDetail Bake(const engine::Mesh& mesh, Detail detail, Bounds& bounds);

  std::unordered_map<const engine::Mesh*, BakedMesh> _meshes;
  std::vector<glm::vec3> _positions;
  std::vector<std::uint32_t> _indices;
  std::vector<IndexRange> _submeshes;
  std::vector<Vertex> _scratch;
  int _meshCount = 0;
  bool _changed = false;
};

}  // namespace platform::gles3
