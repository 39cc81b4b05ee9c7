/*
 * Holds one on/off flag and draws the track colour, the label and the knob from it. Clicks and
 * code both end in `Show`: `Toggle` slides the knob and raises `OnChanged`, while `SetOn` snaps it
 * and raises nothing, so an owner can set the switch without hearing back.
 */
#include "game/ui/ToggleSwitch.h"

#include "engine/core/WorldObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"

namespace game {

void ToggleSwitch::Describe(engine::FieldTable<ToggleSwitch>& t) {
  t.Field("track", &ToggleSwitch::track)
      .Field("knob", &ToggleSwitch::knob)
      .Field("stateText", &ToggleSwitch::stateText)
      .Optional()
      .Field("onColor", &ToggleSwitch::onColor)
      .Field("offColor", &ToggleSwitch::offColor)
      .Field("knobTravel", &ToggleSwitch::knobTravel);
}

void ToggleSwitch::Awake() {
  if (engine::Button* button = Object().GetComponent<engine::Button>()) {
    button->onClick.Add(engine::Delegate<void()>::Bind<&ToggleSwitch::Toggle>(this));
  }
  Show(false);
}

void ToggleSwitch::SetOn(bool on) {
  _isOn = on;
  Show(false);
}

void ToggleSwitch::Toggle() {
  _isOn = !_isOn;
  Show(true);
  if (OnChanged.HasListeners()) OnChanged.Raise();
}

void ToggleSwitch::Show(bool animate) {
  if (track != nullptr) track->SetColor(_isOn ? onColor : offColor);
  if (stateText != nullptr) stateText->SetText(_isOn ? "On" : "Off");
  if (knob == nullptr) return;
  const glm::vec2 at(_isOn ? knobTravel : -knobTravel, knob->AnchoredPosition().y);
  // A slide still running from an earlier flip would go on pulling the knob to its old end, also
  // after a snap by `SetOn`.
  engine::KillTweens(*knob);
  if (animate) {
    engine::DoAnchorPos(*knob, at, 0.12f);
  } else {
    knob->SetAnchoredPosition(at);
  }
}

}  // namespace game
