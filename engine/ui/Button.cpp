/*
 * Tints a target graphic by the interactable flag and gates clicks on it: SetInteractable stores
 * the flag and recolours at once, and Click raises onClick while it is true.
 */
#include "engine/ui/Button.h"

#include "engine/ui/Graphic.h"

namespace engine {

void Button::Describe(FieldTable<Button>& t) {
  t.Field("targetGraphic", &Button::targetGraphic)
      .Optional()
      .Field("normalColor", &Button::normalColor)
      .Field("disabledColor", &Button::disabledColor)
      .Field("interactable", &Button::interactable);
}

void Button::Awake() {
  if (targetGraphic == nullptr) targetGraphic = GetComponent<Graphic>();
  ApplyTint();
}

void Button::SetInteractable(bool value) {
  interactable = value;
  ApplyTint();
}

void Button::ApplyTint() {
  // The lookup is repeated here so that a tint applied while the pointer is still null can find a
  // Graphic.
  if (targetGraphic == nullptr) targetGraphic = GetComponent<Graphic>();
  if (targetGraphic != nullptr) targetGraphic->SetTint(interactable ? normalColor : disabledColor);
}

void Button::Click() {
  if (interactable) onClick.Raise();
}

}  // namespace engine
