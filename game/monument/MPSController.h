#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Singleton.h"
#include "game/core/UIManager.h"

namespace engine {
class Image;
class Label;
class RectTransform;
}  // namespace engine

namespace game {

class Overlay;

/// The speed meter of the interface: the town's money per second as "<amount>/sec", a brighter
/// look while the boost is held, a 0.6 s flash after every purchase, and the crown badge with
/// the monument's bonus in force.
class MPSController : public engine::Component, public Singleton<MPSController> {
 public:
  /// Seconds of each colour change; the flash plays it there and back.
  static constexpr float kLookTime = 0.3f;

  engine::Image* speedBack = nullptr;
  engine::Image* speedOutline = nullptr;
  /// The crown badge; hidden in the layout until the first `SetNewCrown`, and where the flying
  /// crown lands.
  engine::RectTransform* crown = nullptr;
  engine::Label* mpsText = nullptr;
  engine::Label* crownText = nullptr;
  /// The background copy of the crown's text; always given the same text.
  engine::Label* crownTextBG = nullptr;
  Overlay* overlay = nullptr;

  static void Describe(engine::FieldTable<MPSController>& t);

  /// The flash after a purchase or upgrade: both images to the boost look and back, 0.6 s.
  void SpeedUpgrade();
  /// The crown hand-over: the overlay carries `rect` to `crown`; on arrival `SetNewCrown(text)`,
  /// then `action` if set. Without an overlay the arrival comes at once.
  void UpdateCrown(engine::RectTransform& rect, std::string text, std::function<void()> action);
  /// Shows the crown badge with `text`.
  void SetNewCrown(std::string_view text);

  bool IsForced() const { return _isForced; }
  glm::vec4 BaseSpeedColor() const { return _baseSpeedColor; }
  glm::vec4 BaseOutlineColor() const { return _baseOutlineColor; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void StartSpeedForce();
  void StopSpeedForce();
  void UpdateMPS();
  /// From the base colours towards the boost look; `loops` 2 plays it there and back.
  void TweenToBoostLook(int loops);

  bool _isForced = false;
  glm::vec4 _baseSpeedColor{1.0f};
  glm::vec4 _baseOutlineColor{1.0f};
  NumberText _mpsShown;
};

}  // namespace game
