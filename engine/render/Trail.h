#pragma once

#include <array>
#include <cstddef>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// A streak behind a moving object: the renderer draws the positions of the last `time` seconds.
/// `time` is the tween target of the boost trail; 0 draws nothing. Each late tick records the
/// object's world position with the scene time; at most `kMaxPoints` are kept, the oldest going
/// first. Going out of play forgets the streak, so a unit that comes back elsewhere draws none
/// across the town.
class Trail : public Component {
 public:
  /// Length of the streak in seconds.
  float time = 0.0f;
  float width = 0.3f;
  glm::vec4 color{1.0f, 1.0f, 1.0f, 0.6f};

  static void Describe(FieldTable<Trail>& t);

  float Time() const { return time; }
  void SetTime(float seconds) { time = seconds; }

  static constexpr std::size_t kMaxPoints = 256;

  struct Point {
    glm::vec3 position;
    /// Scene time of the record, seconds.
    double at;
  };
  /// The last `kMaxPoints` records at most, oldest first, in a ring of fixed size (a moving
  /// trail allocates nothing).
  class PointRing {
   public:
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const Point& operator[](std::size_t i) const { return _items[(_first + i) % kMaxPoints]; }
    const Point& front() const { return (*this)[0]; }
    const Point& back() const { return (*this)[_size - 1]; }
    /// Adds a record; when full, the oldest gives way.
    void push_back(const Point& p) {
      if (_size == kMaxPoints) pop_front();
      _items[(_first + _size) % kMaxPoints] = p;
      ++_size;
    }
    void pop_front() {
      _first = (_first + 1) % kMaxPoints;
      --_size;
    }
    void clear() { _first = _size = 0; }

   private:
    std::array<Point, kMaxPoints> _items{};
    std::size_t _first = 0;
    std::size_t _size = 0;
  };
  /// The recorded positions, oldest first, within the last `time` seconds.
  const PointRing& Points() const { return _points; }

 protected:
  void LateUpdate() override;
  void OnDisable() override;

 private:
  PointRing _points;
};

// "Trail" is registered by `RegisterAnimationComponents()` (engine/anim/Animator.h).

}  // namespace engine
