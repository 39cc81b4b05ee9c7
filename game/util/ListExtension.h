#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/core/Random.h"

namespace game {

/// Stack, queue and shuffle helpers on a list.
class ListExtension {
 public:
  /// Removes and returns the last element; `T{}` (null for pointers) when the list is empty.
  template <class T>
  static T Pop(std::vector<T>& list) {
    if (list.empty()) return T{};
    T last = std::move(list.back());
    list.pop_back();
    return last;
  }

  /// Removes and returns the first element; `T{}` when the list is empty.
  template <class T>
  static T Shift(std::vector<T>& list) {
    if (list.empty()) return T{};
    T first = std::move(list.front());
    list.erase(list.begin());
    return first;
  }

  /// Shuffles `list` in place and returns it: for each index i from the front, swaps it with
  /// an index drawn from `random` in [i, count). Every order is equally likely.
  template <class T>
  static std::vector<T>& Randomize(std::vector<T>& list, engine::Random& random) {
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
      const int j = random.Range(i, count);
      std::iter_swap(list.begin() + i, list.begin() + j);
    }
    return list;
  }
};

}  // namespace game
