/*
 * Turns scene data into render components: the field tables name what can be set, and the codecs
 * resolve a JSON name to a shared material or mesh through the reader's assets. Registration puts
 * the component types into the global registry under fixed names.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/ParticleEffect.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

void MeshFilter::Describe(FieldTable<MeshFilter>& t) { t.Field("mesh", &MeshFilter::mesh); }

void MeshRenderer::Describe(FieldTable<MeshRenderer>& t) {
  t.Field("materials", &MeshRenderer::materials).Field("castShadows", &MeshRenderer::castShadows);
}

const MaterialRef& MeshRenderer::GetMaterial() const {
  // Outlives the call, so a reference can be returned even when there are no slots.
  static const MaterialRef none;
  return materials.empty() ? none : materials.front();
}

void MeshRenderer::SetMaterial(MaterialRef m) {
  if (materials.empty()) {
    materials.push_back(std::move(m));
  } else {
    materials.front() = std::move(m);
  }
}

void FieldCodec<MaterialRef>::Read(MaterialRef& out, const nlohmann::json& j, FieldReader& r) {
  if (j.is_null()) {
    out = nullptr;
    return;
  }
  if (!j.is_string()) r.Fail("expected a material name");
  const auto* m = static_cast<const MaterialRef*>(r.Asset("material", j.get<std::string>()));
  // `Fail` must not return here, because the next step dereferences `m`.
  if (m == nullptr) r.Fail("no material \"" + j.get<std::string>() + "\" in the scene's \"materials\"");
  out = *m;
}

void FieldCodec<MeshRef>::Read(MeshRef& out, const nlohmann::json& j, FieldReader& r) {
  if (j.is_null()) {
    out = nullptr;
    return;
  }
  if (!j.is_string()) r.Fail("expected a mesh name");
  const std::string name = j.get<std::string>();
  Shape shape;
  // Primitive names are tried first, so a scene mesh named "box" is not reached by that name.
  if (ShapeFromName(name, shape)) {
    out = Mesh::Primitive(shape);
    return;
  }
  const auto* m = static_cast<const MeshRef*>(r.Asset("mesh", name));
  if (m == nullptr) r.Fail("no mesh \"" + name + "\": not a primitive and not in the scene's \"meshes\"");
  out = *m;
}

void RegisterRenderComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<MeshFilter>("MeshFilter");
  r.Register<MeshRenderer>("MeshRenderer");
  r.Register<ParticleEffect>("ParticleEffect");
}

}  // namespace engine
