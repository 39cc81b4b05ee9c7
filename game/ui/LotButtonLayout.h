#pragma once

#include <cmath>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class RectTransform;
}

namespace game {

/// Keeps the floating lot buttons from covering one another or the elements in `avoid` (the
/// monument's and the van's buttons, the button row). Each lot places its button once over its lot; when a visible button would
/// overlap one placed before it (earlier in `buttons`, or any visible `avoid` element), it is
/// moved up or down, whichever is nearer, to the closest place clear of them, `gap` canvas units
/// apart. It goes back to where its lot put it as soon as that place is clear again.
///
/// A button that would reach past the left or right edge of the screen is first moved in.
/// Rectangles are compared at their full size, whatever the pop-in scale, so a button does not
/// jump while it grows. Buttons otherwise keep their x: lots in one column stack above one another.
class LotButtonLayout : public engine::Component {
 public:
  /// The lot buttons, in priority order (earlier ones never move for later ones).
  std::vector<engine::WorldObject*> buttons;
  /// Elements the buttons stay clear of while they are visible.
  std::vector<engine::WorldObject*> avoid;
  /// Canvas units kept between two rectangles.
  float gap = 8.0f;

  static void Describe(engine::FieldTable<LotButtonLayout>& t);

  /// Places every visible button again (also run in each late tick).
  void Arrange();

  /// A rectangle in screen pixels: centre and half size.
  struct Box {
    glm::vec2 centre;
    glm::vec2 half;
    bool Overlaps(const Box& o, float gap) const {
      return std::abs(centre.x - o.centre.x) < half.x + o.half.x + gap &&
             std::abs(centre.y - o.centre.y) < half.y + o.half.y + gap;
    }
  };

 protected:
  void LateUpdate() override { Arrange(); }

 private:
  struct Placed {
    glm::vec2 home{0.0f};
    glm::vec2 set{0.0f};
  };
  std::unordered_map<const engine::RectTransform*, Placed> _placed;
  std::vector<Box> _taken;
};

}  // namespace game
