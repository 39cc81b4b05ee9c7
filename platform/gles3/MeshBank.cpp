/*
 * Expands meshes into triangles and appends them to one position array and one index array shared
 * by all meshes. A lookup that finds a live record returns it. Otherwise each submesh goes through
 * the scratch buffer, equal corners are merged, and its range and bounds are recorded. That also
 * raises the flag which tells the renderer to upload again.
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
  // An expired source means its mesh is gone and this one took over the address, so the stored
  // record is replaced.
  if (it != _meshes.end() && !it->second.source.expired()) return it->second;

  BakedMesh baked;
  baked.source = mesh;
  baked.index = _meshCount++;
  baked.firstSubmesh = static_cast<int>(_submeshes.size());
  baked.submeshCount = static_cast<int>(mesh->submeshes.size());
  baked.all.first = static_cast<int>(_indices.size());
  Bounds bounds;
  for (const std::vector<engine::MeshPart>& parts : mesh->submeshes) {
    _scratch.clear();
    for (const engine::MeshPart& part : parts) AppendPart(part, _scratch);
    IndexRange range;
    range.first = static_cast<int>(_indices.size());
    // Corners at the same place share one position within the submesh.
    std::unordered_map<glm::vec3, std::uint32_t, PositionHash> shared;
    for (const Vertex& v : _scratch) {
      // The candidate index is kept just for a position not seen before in this submesh: two
      // triangles forming a quad give six indices but four positions.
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
  if (!bounds.Empty()) {
    baked.center = bounds.Center();
    baked.extent = bounds.Extent();
  }
  _changed = true;
  return _meshes[mesh.get()] = std::move(baked);
}

}  // namespace platform::gles3
