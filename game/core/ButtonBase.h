#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "game/core/UIManager.h"

namespace engine {
class Button;
class Label;
class RectTransform;
}  // namespace engine

namespace game {

/// The common base of the priced buttons: the price and description labels, the owner's click
/// callback, the interactable state, and two shared animations (the pop-in and the bounce).
/// Owners configure a button by chaining `SetAction(...).SetPrice(...)`; each subclass wires its
/// own click handler to `_button`.
class ButtonBase : public engine::Component {
 public:
  engine::Label* descriptionText = nullptr;
  engine::Label* priceText = nullptr;

  static void Describe(engine::FieldTable<ButtonBase>& t);
  /// The base fields, for the subclasses' own tables.
  template <class T>
  static void DescribeBase(engine::FieldTable<T>& t) {
    t.Append(BaseFields());
  }
  static std::vector<engine::FieldInfo> BaseFields();

  /// Stores the price and shows its money text followed by " $".
  virtual ButtonBase& SetPrice(double price);
  virtual ButtonBase& SetDescription(std::string_view description);
  /// Replaces what a click asks the owner to do; the base wires nothing to the click.
  virtual ButtonBase& SetAction(std::function<void()> action);
  /// Sets the clickable element's interactable flag; nothing before a subclass has set it.
  virtual void ToggleButtonState(bool value);

  double Price() const { return _price; }
  engine::RectTransform* Rect() const { return _rect; }
  engine::Button* ClickTarget() const { return _button; }

 protected:
  /// `_rect` = the rectangle of the button's own object.
  virtual void Init();
  /// Pops `button` in: stops its tweens, scales it to 0, activates it, grows it to 1 over 0.5 s
  /// (OutBack) and then calls `action` (this call's, not `_action`) if it is set.
  virtual void ShowRect(engine::RectTransform& button, std::function<void()> action);
  /// The shared bounce on `_rect`: base scale 1, bounce scale 1.1.
  void Bounce();

  engine::RectTransform* _rect = nullptr;
  std::function<void()> _action;
  engine::Button* _button = nullptr;
  double _price = 0.0;
  NumberText _priceShown;
};

}  // namespace game
