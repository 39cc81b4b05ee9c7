#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/WorldObject.h"

namespace engine {

/// The live components of one phase of the frame (the start hooks, or one of the ticks), in
/// frame order: object creation order, then the order on the object. A component joins when it
/// becomes live (and, for a tick, may have it); it leaves at the next compaction once it is no
/// longer live, has started (start list) or turned out to have no such tick. A walk visits what
/// the old walk over every object would have: components that join during it at a place not
/// yet reached are visited, components of objects made during it are not.
class TickList {
 public:
  /// `bit` is `Component::kStartList` or one of the tick bits.
  explicit TickList(std::uint8_t bit) : _bit(bit) {}

  /// Adds `c` at its place if it belongs and is not listed yet.
  void Join(Component& c) {
    if ((c._listed & _bit) != 0 || !Belongs(c)) return;
    c._listed |= _bit;
    auto it = _items.begin();
    // Most joins are of the newest component: search from the back.
    auto pos = _items.end();
    while (pos != it && Before(c, **(pos - 1))) --pos;
    const auto index = static_cast<std::size_t>(pos - it);
    _items.insert(pos, &c);
    if (_walking && index <= _cursor) ++_cursor;
  }

  /// Calls `fn` on each live listed component of an object whose serial is below
  /// `serialLimit`, then compacts.
  template <class Fn>
  void Walk(std::uint64_t serialLimit, Fn&& fn) {
    _walking = true;
    for (_cursor = 0; _cursor < _items.size(); ++_cursor) {
      Component& c = *_items[_cursor];
      if (c._object->Serial() >= serialLimit) break;
      if (c._live && !c._object->IsDestroyed()) fn(c);
    }
    _walking = false;
    Compact();
  }

  /// Drops every component that no longer belongs. Never during a walk.
  void Compact() {
    std::erase_if(_items, [this](Component* c) {
      if (Belongs(*c)) return false;
      c->_listed &= static_cast<std::uint8_t>(~_bit);
      return true;
    });
  }

  void Clear() {
    for (Component* c : _items) c->_listed &= static_cast<std::uint8_t>(~_bit);
    _items.clear();
  }

  std::size_t Size() const { return _items.size(); }

 private:
  bool Belongs(const Component& c) const {
    if (!c._live || c._object->IsDestroyed()) return false;
    return _bit == Component::kStartList ? !c._started : (c._ticks & _bit) != 0;
  }
  static bool Before(const Component& a, const Component& b) {
    const std::uint64_t sa = a._object->Serial(), sb = b._object->Serial();
    return sa != sb ? sa < sb : a._order < b._order;
  }

  std::uint8_t _bit;
  std::vector<Component*> _items;
  std::size_t _cursor = 0;
  bool _walking = false;
};

}  // namespace engine
