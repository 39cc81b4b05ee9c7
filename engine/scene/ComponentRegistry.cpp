/*
 * Looks up registered component types by scene name or C++ type, and calls named operations on an
 * object's components. An unknown key gives a null pointer, which callers must test.
 * `CallOperation` goes from each live component to its registered type and runs the operations
 * whose name matches, so a component of an unregistered type is passed over.
 */
#include "engine/scene/ComponentRegistry.h"

namespace engine {

const FieldInfo* ComponentType::FindField(std::string_view fieldName) const {
  for (const FieldInfo& f : fields) {
    if (f.name == fieldName) return &f;
  }
  return nullptr;
}

ComponentRegistry& ComponentRegistry::Global() {
  // Built at the first call, so registration does not depend on the initialisation order of other
  // static objects.
  static ComponentRegistry registry;
  return registry;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = _byName.find(name);
  return it == _byName.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
  auto it = _byType.find(type);
  return it == _byType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, type] : _byName) out.push_back(name);
  return out;
}

int CallOperation(WorldObject& object, std::string_view name) {
  int called = 0;
  const ComponentRegistry& registry = ComponentRegistry::Global();
  // Component list may change under a call; walk by index.
  for (std::size_t i = 0; i < object.Components().size(); ++i) {
    Component& c = *object.Components()[i];
    if (!c.IsLive()) continue;
    const ComponentType* type = registry.Find(c);
    if (type == nullptr) continue;
    for (const NamedOperation& op : type->operations) {
      if (op.name == name) {
        op(c);
        ++called;
      }
    }
  }
  return called;
}

// Serves error texts, hence a general phrase for an unregistered type.
std::string ComponentTypeName(std::type_index type) {
  const ComponentType* t = ComponentRegistry::Global().Find(type);
  return t != nullptr ? t->name : std::string("component of the needed type");
}

}  // namespace engine
