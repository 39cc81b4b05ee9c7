#pragma once

#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Singleton.h"

namespace engine {
class Camera;
class HorizontalLayoutGroup;
class Label;
class RectTransform;
class Scene;
}  // namespace engine

namespace game {


/// A label that shows a number: the text is formatted only when the number changes, or when
/// something else gave the label another text meanwhile, so a frame that shows the same number
/// again formats and allocates nothing.
class NumberText {
 public:
  /// Shows `format(value)` on `label` (through `UIManager::SetText`).
  template <class Format>
  void Show(engine::Label& label, double value, Format&& format);

 private:
  bool Shows(const engine::Label& label, double value) const;
  void Shown(const engine::Label& label, double value);

  const engine::Label* _label = nullptr;
  double _value = 0.0;
  std::string _text;
};

/// The interface canvas's manager: keeps the HUD counters up to date, hands out the interface
/// objects other components need, and holds the text, bounce and pointer helpers the whole
/// game shares.
class UIManager : public engine::Component, public Singleton<UIManager> {
 public:
  engine::Label* moneyCounter = nullptr;
  engine::Label* starsCounter = nullptr;
  engine::Label* speedText = nullptr;
  engine::Camera* mainCamera = nullptr;
  engine::RectTransform* mainCanvas = nullptr;
  engine::RectTransform* starsRect = nullptr;
  engine::RectTransform* starsIcon = nullptr;
  engine::HorizontalLayoutGroup* buttonsLayout = nullptr;

  static void Describe(engine::FieldTable<UIManager>& t);

  engine::Camera* Camera() const { return mainCamera; }
  engine::RectTransform* Canvas() const { return mainCanvas; }
  engine::RectTransform* StarsCounter() const { return starsRect; }
  /// The screen-shape factor: the main camera's aspect clamped to [0.468, 0.8] and mapped onto
  /// 0 (tall) to 1 (wide), in single precision.
  float CameraFOVPercent() const;
  static float FovPercentForAspect(float aspect);

  /// Where collected stars fly to: half the canvas size plus the star counter's anchored
  /// position, per axis.
  glm::vec2 StarsOnCanvasPosition() const;

  /// The short money text: one decimal, "k" from 1000, "M" from 1,000,000, then "B" (10^9), "T"
  /// (10^12) and two letters from "aa" (10^15), "ab" (10^18) on, each unit a thousand times the
  /// one before (tests on the unrounded amount), general number form, commas made points.
  static std::string ConvertDouble(double money);
  /// Sets a label's text, turning every comma into a point; a label that already reads so is
  /// left as it is.
  static void SetText(engine::Label& text, std::string_view str);
  /// Cuts off any running tween of `rect`, sets its scale to `baseScale`, swells it to
  /// `bounceScale` over 0.1 s and back over the next 0.1 s.
  static void Bounce(engine::RectTransform& rect, float baseScale, float bounceScale);
  /// Whether the pointer is over an interface element: the frame's hits under the pointer
  /// through every raycaster of the scene's event system (taken once per frame), true as soon
  /// as a hit lies on layer 5.
  static bool IsPointerOverUIObject(engine::Scene& scene);

  /// `value` rounded to one decimal, ties to even, the product by 10 formed in double first;
  /// magnitudes of 1e16 and above (and not-a-number) are left as they are.
  static double RoundToOneDecimal(double value);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static std::string Format(std::string_view str);
  void UpdateMoney();
  void UpdateStars();
  void UpdateSpeed();
  void BounceCounter(engine::RectTransform& counter);
  bool _subscribed = false;
  NumberText _speedShown;
};

template <class Format>
void NumberText::Show(engine::Label& label, double value, Format&& format) {
  if (Shows(label, value)) return;
  UIManager::SetText(label, format(value));
  Shown(label, value);
}

}  // namespace game
