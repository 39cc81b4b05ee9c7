/*
 * Lets scene data name the meshes and materials that renderers draw. `RegisterRenderComponents`
 * puts the component types in the global registry, their `Describe` methods bind field names to
 * members, and the two field kinds turn a name into a shared reference and back. Both lookups copy
 * the shared pointer, so components naming the same asset hold the same object.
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
  // The empty case needs a null that outlives the call, since a reference is returned.
  static const MaterialRef none;
  return materials.empty() ? none : materials.front();
}

void MeshRenderer::SetMaterial(MaterialRef m) {
  if (materials.empty()) {
    materials.push_back(std::move(m));
  } else {
    // Only slot 0 changes; later slots keep their materials.
    materials.front() = std::move(m);
  }
}

namespace {

class MaterialKind final : public NamedFieldKind {
 public:
  MaterialKind() : NamedFieldKind("material name") {}

 protected:
  void Clear(void* field) const override { *static_cast<MaterialRef*>(field) = nullptr; }
  void Assign(void* field, const std::string& name, FieldReader& r) const override {
    const auto* m = static_cast<const MaterialRef*>(r.Asset("material", name));
    // The dereference below relies on `Fail` not returning.
    if (m == nullptr) r.Fail("no material \"" + name + "\" in the scene's \"materials\"");
    *static_cast<MaterialRef*>(field) = *m;
  }
  const std::string* NameOf(const void* field) const override {
    const MaterialRef& m = *static_cast<const MaterialRef*>(field);
    // The pointer is into the material itself, so it is valid only while that material lives.
    return m ? &m->name : nullptr;
  }
};

class MeshKind final : public NamedFieldKind {
 public:
  MeshKind() : NamedFieldKind("mesh name") {}

 protected:
  void Clear(void* field) const override { *static_cast<MeshRef*>(field) = nullptr; }
  void Assign(void* field, const std::string& name, FieldReader& r) const override {
    MeshRef& out = *static_cast<MeshRef*>(field);
    Shape shape;
    // Primitive names are tried first, so a scene mesh called "box" is never reached by that name.
    if (ShapeFromName(name, shape)) {
      out = Mesh::Primitive(shape);
      return;
    }
    const auto* m = static_cast<const MeshRef*>(r.Asset("mesh", name));
    if (m == nullptr) r.Fail("no mesh \"" + name + "\": not a primitive and not in the scene's \"meshes\"");
    out = *m;
  }
  const std::string* NameOf(const void* field) const override {
    const MeshRef& m = *static_cast<const MeshRef*>(field);
    return m ? &m->name : nullptr;
  }
};

}  // namespace

const FieldKind& FieldCodec<MaterialRef>::Kind() {
  static const MaterialKind kind;
  return kind;
}

const FieldKind& FieldCodec<MeshRef>::Kind() {
  static const MeshKind kind;
  return kind;
}

void RegisterRenderComponents() {
  ComponentRegistry& r = ComponentRegistry::Global();
  r.Register<MeshFilter>("MeshFilter");
  r.Register<MeshRenderer>("MeshRenderer");
  r.Register<ParticleEffect>("ParticleEffect");
}

}  // namespace engine
