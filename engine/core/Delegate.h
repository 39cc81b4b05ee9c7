#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

/// A callable with an identity: two delegates are equal when they call the same function on the
/// same target object. This lets listeners remove themselves from an event by naming the same
/// member function again, as the game's events expect.
template <class Signature>
class Delegate;

template <class... Args>
class Delegate<void(Args...)> {
 public:
  Delegate() = default;

  /// Binds a member function to an object. The object must outlive every call.
  template <auto Method, class T>
  static Delegate Bind(T* object) {
    Delegate d;
    d._target = object;
    d._thunk = [](void* target, Args... args) { (static_cast<T*>(target)->*Method)(args...); };
    return d;
  }

  /// Wraps a free function (or a captureless lambda converted to one).
  static Delegate Function(void (*fn)(Args...)) {
    Delegate d;
    d._target = reinterpret_cast<void*>(fn);
    d._thunk = [](void* target, Args... args) {
      reinterpret_cast<void (*)(Args...)>(target)(args...);
    };
    return d;
  }

  /// Wraps any callable under an explicit identity key; equal keys mean the same listener.
  static Delegate Keyed(const void* key, std::function<void(Args...)> fn) {
    Delegate d;
    d._target = const_cast<void*>(key);
    d._thunk = nullptr;
    d._function = std::make_shared<std::function<void(Args...)>>(std::move(fn));
    return d;
  }

  void operator()(Args... args) const {
    if (_function) {
      (*_function)(args...);
    } else if (_thunk) {
      _thunk(_target, args...);
    }
  }

  explicit operator bool() const { return _thunk != nullptr || _function != nullptr; }
  bool operator==(const Delegate& other) const {
    return _target == other._target && _thunk == other._thunk &&
           (_function == nullptr) == (other._function == nullptr);
  }

 private:
  using Thunk = void (*)(void*, Args...);
  void* _target = nullptr;
  Thunk _thunk = nullptr;
  std::shared_ptr<std::function<void(Args...)>> _function;
};

/// A multicast event: listeners are called in the order added; adding the same listener twice
/// calls it twice; removing takes out its last occurrence. Raising iterates over a snapshot, so
/// listeners added or removed during a raise take effect from the next raise; the snapshot is
/// shared, not copied, so a raise allocates nothing.
template <class... Args>
class Event {
 public:
  using Listener = Delegate<void(Args...)>;

  void Add(const Listener& listener) { Mutable().push_back(listener); }
  void Remove(const Listener& listener) {
    if (!_listeners) return;
    auto it = std::find(_listeners->rbegin(), _listeners->rend(), listener);
    if (it == _listeners->rend()) return;
    const auto index = std::distance(it, _listeners->rend()) - 1;
    std::vector<Listener>& list = Mutable();
    list.erase(list.begin() + index);
  }
  bool HasListeners() const { return _listeners && !_listeners->empty(); }
  /// Removes every listener.
  void Clear() { _listeners.reset(); }
  std::size_t Count() const { return _listeners ? _listeners->size() : 0; }

  void Raise(Args... args) const {
    if (!_listeners) return;
    // The snapshot is the list itself, shared: a change during the raise copies it first.
    const std::shared_ptr<const std::vector<Listener>> snapshot = _listeners;
    for (const Listener& l : *snapshot) l(args...);
  }

 private:
  /// The list, unshared: copied first when a raise (or a copy of this event) still holds it.
  std::vector<Listener>& Mutable() {
    if (!_listeners) {
      _listeners = std::make_shared<std::vector<Listener>>();
    } else if (_listeners.use_count() > 1) {
      _listeners = std::make_shared<std::vector<Listener>>(*_listeners);
    }
    return *_listeners;
  }

  std::shared_ptr<std::vector<Listener>> _listeners;
};

}  // namespace engine
