#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/Delegate.h"

namespace game {

namespace detail {

/// The listener list behind both forms of `EventSender`.
template <class... Args>
class ListenerList {
 public:
  using Listener = engine::Delegate<void(Args...)>;

  /// Adds `listener` at the end unless the same listener (same function, same target) is
  /// already in the list.
  void AddListener(const Listener& listener) {
    if (!IsHasListener(listener)) _listeners.push_back(listener);
  }

  /// Removes `listener` if it is in the list; otherwise does nothing.
  void RemoveListener(const Listener& listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it != _listeners.end()) _listeners.erase(it);
  }

  bool IsHasListener(const Listener& listener) const {
    return std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end();
  }

  /// Calls every listener in the order they were added. The calls run over a copy of the list,
  /// so listeners added or removed by a listener take effect from the next dispatch. A listener
  /// that throws ends the dispatch; the exception reaches the caller and the list is left as
  /// the listeners made it.
  void Dispatch(Args... args) const {
    const std::vector<Listener> snapshot = _listeners;
    for (const Listener& listener : snapshot) listener(args...);
  }

 private:
  std::vector<Listener> _listeners;
};

}  // namespace detail

/// A list of listeners that one dispatch calls in turn. `EventSender<>` calls listeners with no
/// argument; `EventSender<T>` passes each of them the dispatched T.
template <class T = void>
class EventSender : public detail::ListenerList<T> {};

template <>
class EventSender<void> : public detail::ListenerList<> {};

}  // namespace game
