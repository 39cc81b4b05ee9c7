#pragma once

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "game/core/GameContext.h"

namespace game {

/// The registration rule of the game's few singletons (`GameManager`, `UIManager`, ...): the
/// first live instance in a scene registers in its creation hook, in that scene's
/// `GameContext`; a second one destroys its own object. `Instance(scene)` reads null once the
/// registered object is destroyed, and stays readable during the destroy hooks at shutdown, so
/// the last save can still reach every singleton.
template <class T>
class Singleton {
 public:
  static T* Instance(const engine::Scene& scene) {
    GameContext* context = GameContext::Find(scene);
    if (context == nullptr) return nullptr;
    const GameContext::Registration& r = context->Registered(&_key);
    return r.life.expired() ? nullptr : static_cast<T*>(r.instance);
  }

 protected:
  /// Call first in the creation hook; false means this object is a duplicate and is going away.
  bool RegisterInstance(T* self) {
    engine::Scene& scene = self->GetScene();
    if (T* existing = Instance(scene); existing != nullptr && existing != self) {
      scene.Destroy(self->Object());
      return false;
    }
    GameContext::Registration& r = GameContext::Of(scene).Registered(&_key);
    r.instance = self;
    r.life = self->Object().Life();
    return true;
  }
  bool IsInstance(const T* self) const { return Instance(self->GetScene()) == self; }

 private:
  /// Its address tells this type's registration from the others' (writable, so never merged).
  inline static char _key = 0;
};

}  // namespace game
