#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// Holds the mesh a renderer draws.
class MeshFilter : public Component {
 public:
  MeshRef mesh;
  static void Describe(FieldTable<MeshFilter>& t);
  const MeshRef& GetMesh() const { return mesh; }
  void SetMesh(MeshRef m) { mesh = std::move(m); }
};

/// Draws its object's `MeshFilter` mesh, submesh i with material slot i (the last material for
/// slots past the end of the list).
class MeshRenderer : public Component {
 public:
  std::vector<MaterialRef> materials;
  bool castShadows = true;
  static void Describe(FieldTable<MeshRenderer>& t);

  const std::vector<MaterialRef>& Materials() const { return materials; }
  /// Replaces every slot at once.
  void SetMaterials(std::vector<MaterialRef> m) { materials = std::move(m); }
  /// The first slot's material (null without one).
  const MaterialRef& GetMaterial() const;
  void SetMaterial(MaterialRef m);
};

/// Designer references to named scene assets: materials and meshes (a primitive's name, or a
/// mesh from the scene's "meshes"). Materials are shared until a component copies them.
template <>
struct FieldCodec<MaterialRef> {
  static const FieldKind& Kind();
};

template <>
struct FieldCodec<MeshRef> {
  static const FieldKind& Kind();
};

void RegisterRenderComponents();

}  // namespace engine
