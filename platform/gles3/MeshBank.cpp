#include "platform/gles3/MeshBank.h"

#include <algorithm>

#include <glm/glm.hpp>

namespace platform::gles3 {

const BakedMesh& MeshBank::Get(const engine::MeshRef& mesh) {
  auto it = _meshes.find(mesh.get());
  if (it != _meshes.end() && !it->second.source.expired()) return it->second;

  BakedMesh baked;
  baked.source = mesh;
  baked.index = _meshCount++;
  baked.firstSubmesh = static_cast<int>(_submeshes.size());
  baked.submeshCount = static_cast<int>(mesh->submeshes.size());
  baked.all.first = static_cast<int>(_vertices.size());
  Bounds bounds;
  for (const std::vector<engine::MeshPart>& parts : mesh->submeshes) {
    VertexRange range;
    range.first = static_cast<int>(_vertices.size());
    for (const engine::MeshPart& part : parts) AppendPart(part, _vertices);
    range.count = static_cast<int>(_vertices.size()) - range.first;
    _submeshes.push_back(range);
  }
  baked.all.count = static_cast<int>(_vertices.size()) - baked.all.first;
  for (int i = baked.all.first; i < baked.all.first + baked.all.count; ++i) bounds.Add(_vertices[i].position);
  if (!bounds.Empty()) {
    baked.center = bounds.Center();
    baked.radius = glm::length(bounds.Extent());
  }
  _changed = true;
  return _meshes[mesh.get()] = std::move(baked);
}

}  // namespace platform::gles3
