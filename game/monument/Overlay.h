#pragma once

#include <functional>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

namespace game {

/// The short interface scene of a monument upgrade: the button's crown pops up large over a
/// faded-in backdrop with two turning shines, then flies into the speed meter's crown spot.
///
/// Timeline from `ShowOverlay` at 0 s: the crown moves to `crownPoint` and grows to 2 (0 to
/// 0.3 s); backdrop and panel come in (0.3 to 0.5 s) and go (1.5 to 1.7 s); the crown flies to
/// the counter point and shrinks back to 1 (1.7 to 2.4 s, medium haptic at 1.7 s); the arrival
/// callback runs at 2.4 s. The component's own object must stay active for the whole run (it
/// owns the routine); the backdrop is deactivated after each close.
///
/// Interface rectangles are flat: their scales here set x and y and keep the designed z, since a
/// zero z would make the element's matrix singular and hide it and its children from hit tests.
class Overlay : public engine::Component {
 public:
  /// Degrees per second each shine turns about its own z axis (the second one the other way).
  static constexpr float kShineSpeed = 5.0f;

  /// The backdrop; transparent while closed, inactive after each close.
  engine::Image* background = nullptr;
  /// The panel; scale 0 when closed, 1 when open.
  engine::RectTransform* overlay = nullptr;
  /// Where the crown goes on the overlay, in the space of the canvas rectangle.
  engine::RectTransform* crownPoint = nullptr;
  /// The two shine images (entries 0 and 1).
  std::vector<engine::RectTransform*> shine;

  static void Describe(engine::FieldTable<Overlay>& t);

  /// Plays one hand-over of `crown` to `counterPoint`; `action` (may be null) runs on arrival.
  /// The crown is left as a child of `counterPoint`'s parent. One hand-over at a time.
  void ShowOverlay(engine::RectTransform& crown, engine::RectTransform& counterPoint, std::function<void()> action);

  glm::vec4 BaseBack() const { return _baseBack; }

 protected:
  void Start() override { Init(); }
  void Update() override { RotateShine(); }

  /// Closes the overlay: the backdrop fades out (then goes inactive) and the panel shrinks away.
  virtual void HideOverlay();
  /// The closed state: panel at scale 0, backdrop transparent; captures the layout colour.
  void Init();

  glm::vec4 _baseBack{1.0f};
  /// `_baseBack` with alpha 0.
  glm::vec4 _alhpaBack{1.0f, 1.0f, 1.0f, 0.0f};

 private:
  void CrownPopup(engine::RectTransform& crown);
  engine::Routine MoveCrownToCounter(engine::RectTransform* crown, engine::RectTransform* counterPoint,
                                     std::function<void()> action);
  void RotateShine();
};

}  // namespace game
