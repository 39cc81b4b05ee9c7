#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Mesh.h"
#include "platform/gles3/Geometry.h"

namespace platform::gles3 {

/// A range of the bank's vertices.
struct VertexRange {
  int first = 0;
  int count = 0;
};

/// One baked mesh: each submesh's triangles, contiguous, in submesh order.
struct BakedMesh {
  std::weak_ptr<const engine::Mesh> source;
  /// Dense index in bake order.
  int index = 0;
  /// Index of the first submesh in the bank's submesh list; submesh i is `firstSubmesh + i`.
  int firstSubmesh = 0;
  int submeshCount = 0;
  /// Every submesh at once (the shadow pass draws a mesh in one go).
  VertexRange all;
  /// A sphere round the mesh in its own space.
  glm::vec3 center{0.0f};
  float radius = 0.0f;
};

/// The triangles of every mesh drawn so far, baked once per mesh (keyed by the mesh's address,
/// checked against its owner so that a new mesh at a freed address is baked again) into one
/// growing vertex array that the renderer uploads when it changes. Pure CPU: no GL here.
class MeshBank {
 public:
  /// The baked mesh, baking it on first use.
  const BakedMesh& Get(const engine::MeshRef& mesh);

  const std::vector<Vertex>& Vertices() const { return _vertices; }
  /// Vertex ranges of every baked submesh, indexed by `BakedMesh::firstSubmesh + i`.
  const std::vector<VertexRange>& Submeshes() const { return _submeshes; }
  /// How many meshes were baked (bounds `BakedMesh::index`).
  int MeshCount() const { return _meshCount; }
  /// True once after the vertices changed.
  bool TakeChanged() {
    const bool c = _changed;
    _changed = false;
    return c;
  }

 private:
  std::unordered_map<const engine::Mesh*, BakedMesh> _meshes;
  std::vector<Vertex> _vertices;
  std::vector<VertexRange> _submeshes;
  int _meshCount = 0;
  bool _changed = false;
};

}  // namespace platform::gles3
