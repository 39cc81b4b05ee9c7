#pragma once

#include <memory>

namespace engine {

/// Shared liveness flag of one object: the object holds the only strong reference and resets it
/// when it is destroyed; handles keep weak references.
struct LifeToken {};

/// A non-owning reference that knows when its target is gone (for clones and anything else
/// that can be destroyed under its holder). `Get()` is null once the target is destroyed,
/// including while the destruction is pending at the end of the frame.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* target, const std::shared_ptr<LifeToken>& token) : _target(target), _life(token) {}

  T* Get() const { return _life.expired() ? nullptr : _target; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  bool operator==(const Handle& o) const { return Get() == o.Get(); }

 private:
  T* _target = nullptr;
  std::weak_ptr<LifeToken> _life;
};

}  // namespace engine
