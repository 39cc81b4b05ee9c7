#pragma once

#include <cstddef>
#include <deque>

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
  /// The recorded positions, oldest first, within the last `time` seconds.
  const std::deque<Point>& Points() const { return _points; }

 protected:
  void LateUpdate() override;
  void OnDisable() override;

 private:
  std::deque<Point> _points;
};

// "Trail" is registered by `RegisterAnimationComponents()` (engine/anim/Animator.h).

}  // namespace engine
