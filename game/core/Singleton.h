#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"

namespace game {

/// The registration rule of the game's few singletons (`GameManager`, `UIManager`, ...): the
/// first live instance registers in its creation hook; a second one destroys its own object.
/// `Instance()` reads null once the registered object is destroyed, and stays readable during
/// the destroy hooks at shutdown, so the last save can still reach every singleton.
template <class T>
class Singleton {
 public:
  static T* Instance() { return _life.expired() ? nullptr : _instance; }

 protected:
  /// Call first in the creation hook; false means this object is a duplicate and is going away.
  bool RegisterInstance(T* self) {
    if (T* existing = Instance(); existing != nullptr && existing != self) {
      self->GetScene().Destroy(self->Object());
      return false;
    }
    _instance = self;
    _life = self->Object().Life();
    return true;
  }
  bool IsInstance(const T* self) const { return Instance() == self; }

 private:
  static inline T* _instance = nullptr;
  static inline std::weak_ptr<engine::LifeToken> _life;
};

}  // namespace game
