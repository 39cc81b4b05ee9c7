#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Layers.h"
#include "engine/core/Transform.h"

namespace engine {

class Component;
class Scene;

/// One object of the scene: a name, a tag, a layer, an active flag, a transform and an ordered
/// list of components. Objects are created and owned by their `Scene`; everyone else holds
/// plain pointers (for objects that outlive them) or `Handle`s.
class WorldObject {
 public:
  WorldObject(Scene& scene, std::string name, std::uint64_t serial);
  ~WorldObject();
  WorldObject(const WorldObject&) = delete;
  WorldObject& operator=(const WorldObject&) = delete;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return _tag == tag; }
  int Layer() const { return _layer; }
  void SetLayer(int layer) { _layer = layer; }

  bool ActiveSelf() const { return _activeSelf; }
  /// Active when this object and all its ancestors are active (kept up to date on every change
  /// of an active flag or a parent, so reading it costs nothing).
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  /// Activating runs the creation hook of components that have never had it, then enables
  /// them; deactivating disables them and ends their timed routines.
  void SetActive(bool active);

  Transform& GetTransform() { return _transform; }
  const Transform& GetTransform() const { return _transform; }
  Scene& GetScene() const { return *_scene; }
  /// Order of creation within the scene; frame ticks run in this order.
  std::uint64_t Serial() const { return _serial; }
  /// The path from the scene root, names separated by '/'.
  std::string Path() const;
  /// Destroy was called; the object is removed at the end of the frame.
  bool IsDestroyed() const { return _destroyPending; }
  Handle<WorldObject> GetHandle() { return Handle<WorldObject>(this, _life); }
  const std::shared_ptr<LifeToken>& Life() const { return _life; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Attach(std::move(owned));
    return ref;
  }

  /// The first component of type T (or derived from it), or null. Recent answers are kept: the
  /// interface and layout ask the same few objects the same question many times a frame.
  template <class T>
  T* GetComponent() const {
    const void* key = &kLookupKey<T>;
    for (const Lookup& l : _lookups) {
      if (l.key == key) return static_cast<T*>(l.found);
    }
    T* found = nullptr;
    for (const auto& c : _components) {
      if (auto* t = dynamic_cast<T*>(c.get())) {
        found = t;
        break;
      }
    }
    _lookups[_nextLookup] = {key, found};
    _nextLookup = (_nextLookup + 1) % _lookups.size();
    return found;
  }

  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : _components) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }

  /// The first component of type T on this object or its descendants, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const Transform* child : _transform.Children()) {
      if (T* t = child->Object().template GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }

  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (const auto& c : _components) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    for (const Transform* child : _transform.Children()) {
      child->Object().GetComponentsInChildren(out, includeInactive);
    }
  }

  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

 private:
  friend class Scene;
  friend class Transform;
  friend class SceneLoader;

  /// One address per component type, naming it in `_lookups`.
  template <class T>
  static inline const char kLookupKey = 0;
  struct Lookup {
    const void* key = nullptr;
    void* found = nullptr;
  };

  void Attach(std::unique_ptr<Component> component);
  /// Runs enable/disable transitions after something that may have changed whether this
  /// object (and its subtree) is active in the hierarchy.
  void OnHierarchyActiveMaybeChanged(bool wasActiveInHierarchy);
  void BecameActive();
  void BecameInactive();
  /// Recomputes the cached hierarchy flag of this object and its subtree from the parent's.
  void RefreshActiveInHierarchy();

  Scene* _scene;
  std::string _name;
  std::string _tag = "Untagged";
  int _layer = Layers::Default;
  bool _activeSelf = true;
  bool _activeInHierarchy = true;
  bool _destroyPending = false;
  std::uint64_t _serial;
  Transform _transform;
  std::vector<std::unique_ptr<Component>> _components;
  // Answers of `GetComponent`, replaced in turn; cleared whenever a component is added.
  mutable std::array<Lookup, 4> _lookups{};
  mutable std::size_t _nextLookup = 0;
  std::shared_ptr<LifeToken> _life = std::make_shared<LifeToken>();
};

}  // namespace engine
