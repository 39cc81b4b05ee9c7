/*
 * Keeps an object's cached hierarchy flag in step with its own flag and its parent's, and turns a
 * change of it into enable or disable work on its components. The flag is refreshed down the
 * subtree first and hooks run only afterwards, so a hook that reads a descendant's flag finds it
 * current. Before the scene has begun, only the flags change.
 */
#include "engine/core/WorldObject.h"

#include "engine/core/Component.h"
#include "engine/core/Scene.h"

namespace engine {

WorldObject::WorldObject(Scene& scene, std::string name, std::uint64_t serial)
    : _scene(&scene), _name(std::move(name)), _serial(serial), _transform(*this) {}

WorldObject::~WorldObject() = default;

void WorldObject::RefreshActiveInHierarchy() {
  const Transform* parent = _transform.Parent();
  const bool now = _activeSelf && (parent == nullptr || parent->Object()._activeInHierarchy);
  // A subtree already right stays right: nothing above it changed for it.
  if (now == _activeInHierarchy) return;
  _activeInHierarchy = now;
  for (Transform* child : _transform.Children()) child->Object().RefreshActiveInHierarchy();
}

std::string WorldObject::Path() const {
  std::string path = _name;
  for (const Transform* p = _transform.Parent(); p != nullptr; p = p->Parent()) {
    path = p->Object().Name() + "/" + path;
  }
  return path;
}

void WorldObject::SetActive(bool active) {
  if (active == _activeSelf) return;
  const bool was = ActiveInHierarchy();
  _activeSelf = active;
  RefreshActiveInHierarchy();
  OnHierarchyActiveMaybeChanged(was);
}

void WorldObject::OnHierarchyActiveMaybeChanged(bool wasActiveInHierarchy) {
  const bool now = ActiveInHierarchy();
  if (now == wasActiveInHierarchy || !_scene->HasBegun() || _destroyPending) return;
  if (now) {
    BecameActive();
  } else {
    BecameInactive();
  }
}

void WorldObject::BecameActive() {
  // Hooks may add components or children, or deactivate us again: walk by index and re-check.
  for (std::size_t i = 0; i < _components.size() && ActiveInHierarchy(); ++i) {
    _scene->WakeComponent(*_components[i]);
  }
  // Copied because a hook may add or move children, which would break a walk over the live list;
  // each child is checked again in its turn.
  const std::vector<Transform*> children = _transform.Children();
  for (Transform* child : children) {
    WorldObject& o = child->Object();
    if (o._activeSelf && o.ActiveInHierarchy() && !o._destroyPending) o.BecameActive();
  }
}

void WorldObject::BecameInactive() {
  for (std::size_t i = 0; i < _components.size(); ++i) {
    Component& c = *_components[i];
    if (c._live) {
      // Cleared before the hook, so a hook that leads back here does not disable the component
      // twice.
      c._live = false;
      c.OnDisable();
    }
  }
  _scene->Routines().StopRoutinesWhere([this](const Component& c) { return &c.Object() == this; });
  const std::vector<Transform*> children = _transform.Children();
  for (Transform* child : children) {
    // A child switched off by its own flag was already inactive, and so was everything below it.
    if (child->Object()._activeSelf) child->Object().BecameInactive();
  }
}

void WorldObject::Attach(std::unique_ptr<Component> component) {
  component->_object = this;
  component->_order = _scene->_nextComponentOrder++;
  Component& ref = *component;
  _components.push_back(std::move(component));
  // A kept answer may be a null for the very type being added, so all are dropped before the wake
  // below can run hooks that look it up.
  _lookups.fill({});
  if (_scene->HasBegun() && ActiveInHierarchy() && !_destroyPending) _scene->WakeComponent(ref);
}

}  // namespace engine
