#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/routine/Routine.h"
#include "game/core/ButtonBase.h"

namespace engine {
class Label;
class RectTransform;
}  // namespace engine

namespace game {

/// The button over the central monument, paid for in stars. Hidden until the player first has
/// the stars for the first level (or the monument already has one), then it pops in with a
/// dialog tip and pulses while affordable. A tap takes the stars and lends the crown icon to the
/// speed meter's hand-over; when the crown has arrived the monument levels up and, 0.5 s later,
/// the button comes back with its crown, unless the monument is full.
class CentralObjectButton : public ButtonBase {
 public:
  /// The text of the dialog tip shown at the reveal.
  static constexpr std::string_view kTipText = "Buy monuments to upgrade neighborhood income";
  /// Seconds from the crown's arrival to the button's return.
  static constexpr float kReturnDelay = 0.5f;

  /// A second label with the description's text.
  engine::Label* percentBG = nullptr;
  /// The crown icon, lent to the hand-over during a purchase; starts as a child of `image`.
  engine::RectTransform* crown = nullptr;
  /// The button's image, the crown's home.
  engine::RectTransform* image = nullptr;

  static void Describe(engine::FieldTable<CentralObjectButton>& t);

  /// Stores the star price and shows it without the " $" suffix.
  ButtonBase& SetPrice(double price) override;
  /// Writes the percentage caption into `percentBG` and the description.
  ButtonBase& SetDescription(std::string_view description) override;
  /// Stores the monument's callback and wires the click to the purchase (once per run).
  ButtonBase& SetAction(std::function<void()> action) override;
  /// Nothing once the monument is full; otherwise bounces on becoming enabled, sets the flag,
  /// and starts the pulse the first time it is enabled since the last tap.
  void ToggleButtonState(bool value) override;

  bool IsActive() const { return _isActive; }
  bool IsBounce() const { return _isBounce; }
  bool IsCrownUpdating() const { return _isCrownUpdating; }

 protected:
  void Start() override;
  void Update() override;
  /// The base pop-in, only while the monument is below its last level.
  void ShowRect(engine::RectTransform& button, std::function<void()> action) override;

 private:
  /// The tap: one purchase per hand-over.
  void BuyLevel();
  /// The crown has reached the speed meter.
  void CrownArrived();
  /// The endless swell to 1.05 and back while affordable.
  void Pulse();
  /// The return 0.5 s after the arrival: the crown back home and the button popping in, or, at
  /// the last level, the crown gone and the button hidden for good.
  engine::Routine UpdateButton();
  std::int32_t MonumentLevel() const;

  bool _isActive = false;
  bool _isBounce = false;
  bool _isCrownUpdating = false;
};

}  // namespace game
