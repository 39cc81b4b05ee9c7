#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/scene/FieldTable.h"

namespace engine {

/// What the engine knows about one component type: its scene name, how to make one and its
/// designer-set fields.
struct ComponentType {
  std::string name;
  std::type_index type = std::type_index(typeid(void));
  Component& (*create)(WorldObject& object) = nullptr;
  std::vector<FieldInfo> fields;
  /// Operations callable by name, declared with `FieldTable::Operation`.
  std::vector<NamedOperation> operations;

  const FieldInfo* FindField(std::string_view fieldName) const;
};

/// The component types scenes may name. Types are registered once at start-up (the engine's own
/// and the game's, each by its module's registration function); the table is read-only after.
class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  /// Registers C under `name`, with the fields its static `Describe(FieldTable<C>&)` declares
  /// (none if it has no such function). Registering a name again replaces nothing.
  template <class C>
  void Register(std::string name) {
    if (_byName.count(name) != 0) return;
    ComponentType t;
    t.name = name;
    t.type = std::type_index(typeid(C));
    t.create = [](WorldObject& o) -> Component& { return o.AddComponent<C>(); };
    FieldTable<C> table;
    if constexpr (requires { C::Describe(table); }) C::Describe(table);
    t.fields = table.Take();
    t.operations = table.TakeOperations();
    auto owned = std::make_unique<ComponentType>(std::move(t));
    _byType[owned->type] = owned.get();
    _byName[name] = owned.get();
    _types.push_back(std::move(owned));
  }

  const ComponentType* Find(std::string_view name) const;
  const ComponentType* Find(std::type_index type) const;
  const ComponentType* Find(const Component& c) const { return Find(std::type_index(typeid(c))); }
  /// Names of every registered type, sorted (for error messages).
  std::vector<std::string> Names() const;

 private:
  std::vector<std::unique_ptr<ComponentType>> _types;
  std::map<std::string, ComponentType*, std::less<>> _byName;
  std::unordered_map<std::type_index, ComponentType*> _byType;
};

/// Calls the operation `name` on every live component of `object` whose type declares it, in
/// component order; returns how many were called.
int CallOperation(WorldObject& object, std::string_view name);

}  // namespace engine
