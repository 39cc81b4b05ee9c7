#include "engine/core/Scene.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/store/KeyValueStore.h"

namespace engine {

Scene::Scene() = default;

Scene::~Scene() { Shutdown(); }

WorldObject& Scene::CreateObject(std::string name, WorldObject* parent) {
  auto owned = std::make_unique<WorldObject>(*this, std::move(name), _nextSerial++);
  WorldObject& ref = *owned;
  _objects.push_back(std::move(owned));
  if (parent != nullptr) {
    ref._transform._parent = &parent->_transform;
    parent->_transform._children.push_back(&ref._transform);
    ref.RefreshActiveInHierarchy();
  }
  return ref;
}

WorldObject* Scene::Find(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  for (const auto& o : _objects) {
    if (o->_transform.Parent() != nullptr || o->_destroyPending || o->Name() != rootName) continue;
    if (slash == std::string_view::npos) return o.get();
    Transform* t = o->_transform.Find(path.substr(slash + 1));
    if (t != nullptr && !t->Object()._destroyPending) return &t->Object();
  }
  return nullptr;
}

std::vector<WorldObject*> Scene::Roots() const {
  std::vector<WorldObject*> out;
  for (const auto& o : _objects) {
    if (o->_transform.Parent() == nullptr && !o->_destroyPending) out.push_back(o.get());
  }
  return out;
}

void Scene::AddSystem(std::type_index type, std::unique_ptr<SceneSystem> system) {
  _systemsByType[type] = system.get();
  _systems.push_back(std::move(system));
  std::stable_sort(_systems.begin(), _systems.end(),
                   [](const auto& a, const auto& b) { return a->Order() < b->Order(); });
}

const std::vector<SceneSystem*>& Scene::SystemsSnapshot() {
  // One buffer: phases never nest, and a phase's loop reads only its own snapshot.
  _systemsSnapshot.clear();
  for (const auto& s : _systems) _systemsSnapshot.push_back(s.get());
  return _systemsSnapshot;
}

void Scene::WakeComponent(Component& c) {
  ++_componentsWoken;
  c.RunAwake();
  if (c._enabled && !c._live && c._object->ActiveInHierarchy() && !c._object->_destroyPending) {
    c._live = true;
    _toStart.Join(c);
    _fixedTicks.Join(c);
    _frameTicks.Join(c);
    _lateTicks.Join(c);
    c.OnEnable();
  }
}

void Scene::Begin() {
  if (_begun) return;
  _begun = true;
  // Objects made by creation hooks wake as they are made; the loop only sees those loaded.
  const std::size_t count = _objects.size();
  for (std::size_t i = 0; i < count; ++i) {
    WorldObject& o = *_objects[i];
    if (o._destroyPending || !o.ActiveInHierarchy()) continue;
    for (std::size_t k = 0; k < o._components.size() && o.ActiveInHierarchy(); ++k) {
      WakeComponent(*o._components[k]);
    }
  }
}

void Scene::RunTicks(TickList& list, void (Component::*tick)()) {
  // Objects made during the walk wait for the next one.
  list.Walk(_nextSerial, [tick](Component& c) {
    if (c._started) (c.*tick)();
  });
}

void Scene::RunStartHooks() {
  _toStart.Walk(_nextSerial, [](Component& c) { c.RunStart(); });
}

void Scene::RunFixedSteps() {
  _fixedAccumulator += _deltaTime;
  int steps = 0;
  while (_fixedAccumulator >= static_cast<double>(kFixedStep) && steps < kMaxFixedSteps) {
    _fixedAccumulator -= static_cast<double>(kFixedStep);
    ++steps;
    RunTicks(_fixedTicks, &Component::FixedUpdate);
    for (SceneSystem* s : SystemsSnapshot()) s->AfterFixedStep(kFixedStep);
  }
  // Time beyond the step limit is dropped rather than carried into a spiral of catch-up.
  if (steps == kMaxFixedSteps && _fixedAccumulator >= static_cast<double>(kFixedStep)) _fixedAccumulator = 0.0;
}

void Scene::SetPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  _pauseChanged.Raise(paused);
}

void Scene::Step(float realDeltaTime) {
  if (!_begun) Begin();
  ++_frame;
  _tweens.SetFrame(_frame);
  _deltaTime = std::clamp(realDeltaTime, 0.0f, kMaxDeltaTime) * _timeScale;
  _time += _deltaTime;

  _pointer.Sample();
  RunStartHooks();
  RunFixedSteps();
  for (SceneSystem* s : SystemsSnapshot()) s->Taps();
  for (SceneSystem* s : SystemsSnapshot()) s->InterfaceEvents();
  RunTicks(_frameTicks, &Component::Update);
  _routines.Advance(_deltaTime, _frame, [](const Component& c) { return c.Object().IsDestroyed(); });
  _tweens.Advance(_deltaTime, _frame);
  RunTicks(_lateTicks, &Component::LateUpdate);
  for (SceneSystem* s : SystemsSnapshot()) s->Late();
  SweepDestroyed();
  for (SceneSystem* s : SystemsSnapshot()) s->Render();
  if (_store != nullptr) _store->CommitPending();
}

void Scene::Destroy(WorldObject& object) {
  if (object._destroyPending) return;
  // Marks the subtree; each object gives up its liveness token so handles read null at once.
  std::vector<WorldObject*>& stack = _destroyStack;
  stack.assign(1, &object);
  while (!stack.empty()) {
    WorldObject* o = stack.back();
    stack.pop_back();
    if (o->_destroyPending) continue;
    o->_destroyPending = true;
    o->_life.reset();
    _pendingDestroy.push_back(o);
    for (Transform* child : o->_transform.Children()) stack.push_back(&child->Object());
  }
}

void Scene::SweepDestroyed() {
  // The two lists trade buffers, so a removal in play allocates nothing.
  std::vector<WorldObject*>& batch = _destroyBatch;
  while (!_pendingDestroy.empty()) {
    batch.clear();
    batch.swap(_pendingDestroy);
    // Destroy hooks first, while every object of the batch is still whole.
    for (WorldObject* o : batch) {
      for (std::size_t k = 0; k < o->_components.size(); ++k) {
        Component& c = *o->_components[k];
        if (c._live) {
          c._live = false;
          c.OnDisable();
        }
        if (c._awoken) c.OnDestroy();
      }
    }
    // The batch's components are no longer live: off every tick list before they go.
    for (TickList* list : {&_toStart, &_fixedTicks, &_frameTicks, &_lateTicks}) list->Compact();
    for (WorldObject* o : batch) {
      _routines.DropWhere([o](const Component& c) { return &c.Object() == o; });
      for (auto& s : _systems) s->ObjectRemoved(*o);
    }
    for (WorldObject* o : batch) {
      o->_transform.DetachFromParent();
      // Children of a removed object are in the batch too; unlink them so no one points back.
      for (Transform* child : o->_transform._children) {
        child->_parent = nullptr;
        child->Changed();
      }
      o->_transform._children.clear();
    }
    // Only this batch: objects that its destroy hooks destroyed wait for their own hooks in the
    // next round.
    std::sort(batch.begin(), batch.end(), std::less<>());
    std::erase_if(_objects, [&](const auto& o) {
      return std::binary_search(batch.begin(), batch.end(), o.get(), std::less<>());
    });
  }
  batch.clear();
}

void Scene::Shutdown() {
  if (_shutDown) return;
  _shutDown = true;
  if (_begun) {
    // Every destroy hook runs with the whole scene still readable.
    for (std::size_t i = 0; i < _objects.size(); ++i) {
      WorldObject& o = *_objects[i];
      for (std::size_t k = 0; k < o._components.size(); ++k) {
        Component& c = *o._components[k];
        if (c._live) {
          c._live = false;
          c.OnDisable();
        }
        if (c._awoken) {
          c._awoken = false;
          c.OnDestroy();
        }
      }
    }
  }
  _routines.DropWhere([](const Component&) { return true; });
  for (TickList* list : {&_toStart, &_fixedTicks, &_frameTicks, &_lateTicks}) list->Clear();
  for (auto& o : _objects) {
    for (auto& s : _systems) s->ObjectRemoved(*o);
  }
  for (auto& o : _objects) {
    o->_life.reset();
    o->_transform._parent = nullptr;
    o->_transform._children.clear();
  }
  _objects.clear();
  _systems.clear();
  _systemsByType.clear();
  if (_store != nullptr) _store->CommitAndSync();
}

WorldObject& Scene::CloneSubtree(const WorldObject& original, WorldObject* parent, CloneMap& map) {
  WorldObject& copy = CreateObject(original.Name(), parent);
  copy._tag = original._tag;
  copy._layer = original._layer;
  copy._activeSelf = original._activeSelf;
  copy.RefreshActiveInHierarchy();
  copy._transform._localPosition = original._transform._localPosition;
  copy._transform._localRotation = original._transform._localRotation;
  copy._transform._localScale = original._transform._localScale;
  copy._transform.Changed();
  map[&original] = &copy;
  for (const Transform* child : original._transform.Children()) {
    if (!child->Object()._destroyPending) CloneSubtree(child->Object(), &copy, map);
  }
  return copy;
}

WorldObject& Scene::Instantiate(const WorldObject& original, WorldObject* parent) {
  const ComponentRegistry& registry = ComponentRegistry::Global();
  // Check every type first, so a failed clone leaves nothing half made.
  std::vector<const WorldObject*> stack{&original};
  while (!stack.empty()) {
    const WorldObject* o = stack.back();
    stack.pop_back();
    for (const auto& owned : o->_components) {
      const Component& c = *owned;
      if (registry.Find(c) == nullptr) {
        throw std::logic_error("cannot clone \"" + original.Path() + "\": component type " + typeid(c).name() +
                               " on \"" + o->Path() + "\" is not registered");
      }
    }
    for (const Transform* child : o->_transform.Children()) stack.push_back(&child->Object());
  }

  CloneMap map;
  // Build the objects inactive so that no hook runs before every component has its fields.
  const bool wasBegun = _begun;
  _begun = false;
  WorldObject& root = CloneSubtree(original, parent, map);
  // Every component exists before any field is copied, so that a reference to a component
  // elsewhere in the clone finds its counterpart.
  std::vector<std::pair<const Component*, Component*>> made;
  for (const auto& [from, to] : map) {
    for (const auto& c : from->_components) {
      Component& copy = registry.Find(*c)->create(*to);
      copy._enabled = c->_enabled;
      made.emplace_back(c.get(), &copy);
    }
  }
  for (const auto& [from, to] : made) {
    for (const FieldInfo& f : registry.Find(*from)->fields) f.Copy(*from, *to, map);
  }
  _begun = wasBegun;
  if (_begun && root.ActiveInHierarchy()) root.BecameActive();
  return root;
}

}  // namespace engine
