/*
 * Bakes engine meshes into shared, append-only arrays of positions, indices and submesh ranges. A
 * lookup returns a cached entry while its source mesh lives; otherwise it bakes the full detail,
 * and then a coarse one if some part has a coarse error above zero. Each bake appends behind the
 * earlier ones, so ranges handed out before stay correct, and raises the changed flag that tells
 * the renderer to upload again.
 */
#include "platform/gles3/MeshBank.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <glm/glm.hpp>

namespace platform::gles3 {

namespace {

struct PositionHash {
  std::size_t operator()(const glm::vec3& p) const {
    std::uint32_t bits[3];
    std::memcpy(bits, &p, sizeof bits);
    return (static_cast<std::size_t>(bits[0]) * 73856093u) ^ (static_cast<std::size_t>(bits[1]) * 19349663u) ^
           (static_cast<std::size_t>(bits[2]) * 83492791u);
  }
};

}  // namespace

const BakedMesh& MeshBank::Get(const engine::MeshRef& mesh) {
  auto it = _meshes.find(mesh.get());
  // An expired source means the entry is baked again and overwritten in place, while the old
  // triangles stay in the arrays.
  if (it != _meshes.end() && !it->second.source.expired()) return it->second;

  BakedMesh baked;
  baked.source = mesh;
  baked.submeshCount = static_cast<int>(mesh->submeshes.size());
  Bounds bounds;
  const BakedDetail full = Bake(*mesh, Detail::kFull, bounds);
  baked.index = full.index;
  baked.firstSubmesh = full.firstSubmesh;
  baked.all = full.all;
  baked.coarse = full;
  for (const std::vector<engine::MeshPart>& parts : mesh->submeshes) {
    for (const engine::MeshPart& part : parts) {
      baked.coarseError = std::max(baked.coarseError, CoarseError(part));
    }
  }
  if (baked.coarseError > 0.0f) {
    // Separate bounds, so that centre and extent come from the full detail alone.
    Bounds coarseBounds;
    baked.coarse = Bake(*mesh, Detail::kCoarse, coarseBounds);
  }
  if (!bounds.Empty()) {
    baked.center = bounds.Center();
    baked.extent = bounds.Extent();
  }
  _changed = true;
  return _meshes[mesh.get()] = std::move(baked);
}

BakedDetail MeshBank::Bake(const engine::Mesh& mesh, Detail detail, Bounds& bounds) {
  BakedDetail baked;
  baked.index = _meshCount++;
  baked.firstSubmesh = static_cast<int>(_submeshes.size());
  baked.all.first = static_cast<int>(_indices.size());
  for (const std::vector<engine::MeshPart>& parts : mesh.submeshes) {
    _scratch.clear();
    for (const engine::MeshPart& part : parts) AppendPart(part, _scratch, detail);
    IndexRange range;
    range.first = static_cast<int>(_indices.size());
    // Corners at the same place share one position within the submesh.
    std::unordered_map<glm::vec3, std::uint32_t, PositionHash> shared;
    for (const Vertex& v : _scratch) {
      // The candidate index is the next free position and is used only if the corner is new. In an
      // empty bank, a quad of two triangles with corners a b c, a c d stores 4 positions and the
      // indices 0 1 2 0 2 3.
      auto [at, added] = shared.try_emplace(v.position, static_cast<std::uint32_t>(_positions.size()));
      if (added) {
        _positions.push_back(v.position);
        bounds.Add(v.position);
      }
      _indices.push_back(at->second);
    }
    range.count = static_cast<int>(_indices.size()) - range.first;
    _submeshes.push_back(range);
  }
  baked.all.count = static_cast<int>(_indices.size()) - baked.all.first;
  return baked;
}

}  // namespace platform::gles3
