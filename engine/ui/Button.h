#pragma once

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/scene/FieldTable.h"

namespace engine {

class Graphic;

/// A clickable element. A click is a press and a release over the same interactable button
/// (the first button up the hierarchy from the top-most element hit). While not interactable
/// its target graphic is tinted grey.
class Button : public Component {
 public:
  /// Raised on every click, listeners in the order added.
  Event<> onClick;

  /// The graphic tinted by the button's state; the image on the same object when not set.
  Graphic* targetGraphic = nullptr;
  glm::vec4 normalColor{1.0f};
  glm::vec4 disabledColor{0.62f, 0.62f, 0.62f, 0.75f};

  static void Describe(FieldTable<Button>& t);

  /// Whether clicks go through; set it with `SetInteractable` so the tint follows.
  bool interactable = true;

  bool Interactable() const { return interactable; }
  void SetInteractable(bool value);
  /// Raises `onClick` as a click would (does nothing while not interactable).
  void Click();

 protected:
  void Awake() override;

 private:
  void ApplyTint();
};

}  // namespace engine
