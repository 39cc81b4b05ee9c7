#pragma once

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Button;
class Image;
class Label;
class RectTransform;
}  // namespace engine

namespace game {

/// An on/off switch on the interface: a track in the on or off colour and a knob at its right
/// (on) or left (off) end. A click on the button of its object flips it and raises
/// `OnChanged`. Starts on.
class ToggleSwitch : public engine::Component {
 public:
  /// Raised after every flip by a click, with the switch already in its new state.
  engine::Event<> OnChanged;

  engine::Image* track = nullptr;
  engine::RectTransform* knob = nullptr;
  /// Shows "On" or "Off"; optional.
  engine::Label* stateText = nullptr;
  glm::vec4 onColor{0.43f, 0.82f, 0.42f, 1.0f};
  glm::vec4 offColor{0.76f, 0.77f, 0.82f, 1.0f};
  /// The knob's anchored x when on; when off it sits at minus this.
  float knobTravel = 40.0f;

  static void Describe(engine::FieldTable<ToggleSwitch>& t);

  bool IsOn() const { return _isOn; }
  /// Shows `on` at once, without raising `OnChanged`.
  void SetOn(bool on);
  /// Flips the switch, slides the knob over 0.12 s and raises `OnChanged`.
  void Toggle();

 protected:
  void Awake() override;

 private:
  void Show(bool animate);

  bool _isOn = true;
};

}  // namespace game
