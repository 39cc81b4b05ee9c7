/*
 * Keeps the speed meter current and receives the crown of a monument purchase. Update polls the
 * boost state and the income every frame, while the shared `bought` event triggers SpeedUpgrade.
 * Boost and flash both go through TweenToBoostLook, which works from the colours saved in Start.
 * UpdateCrown passes the flight to the overlay and finishes in SetNewCrown.
 */
#include "game/monument/MPSController.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "engine/core/Scene.h"
#include "game/core/GameContext.h"
#include "game/core/GameManager.h"
#include "game/core/UIManager.h"
#include "game/monument/Overlay.h"
#include "game/units/UnitController.h"

namespace game {

void MPSController::Describe(engine::FieldTable<MPSController>& t) {
  t.Field("speedBack", &MPSController::speedBack)
      .Field("speedOutline", &MPSController::speedOutline)
      .Field("crown", &MPSController::crown)
      .Field("mpsText", &MPSController::mpsText)
      .Field("crownText", &MPSController::crownText)
      .Field("crownTextBG", &MPSController::crownTextBG)
      .Field("overlay", &MPSController::overlay);
}

namespace {
// Add and Remove both build their delegate here, so the one removed matches the one added.
engine::Delegate<void()> FlashListener(MPSController* self) {
  return engine::Delegate<void()>::Bind<&MPSController::SpeedUpgrade>(self);
}
}  // namespace

void MPSController::Awake() {
  // An instance that is refused registration never subscribes, and OnDestroy makes the matching
  // check before it unsubscribes.
  if (!RegisterInstance(this)) return;
  GameContext::Of(GetScene()).bought.Add(FlashListener(this));
}

void MPSController::OnDestroy() {
  if (IsInstance(this)) GameContext::Of(GetScene()).bought.Remove(FlashListener(this));
}

void MPSController::Start() {
  // Must be read before the first tween changes the images, since both looks are computed from
  // these colours.
  if (speedBack != nullptr) _baseSpeedColor = speedBack->color;
  if (speedOutline != nullptr) _baseOutlineColor = speedOutline->color;
}

void MPSController::Update() {
  const GameManager* gm = GameManager::Instance(GetScene());
  if (gm != nullptr && gm->IsForced()) {
    StartSpeedForce();
  } else {
    StopSpeedForce();
  }
  UpdateMPS();
}

void MPSController::TweenToBoostLook(int loops) {
  if (speedBack != nullptr) {
    engine::KillTweens(*speedBack);
    // A killed tween can leave the colour halfway, and Yoyo returns to its starting value. Without
    // this reset, a flash begun during another would settle on the wrong colour.
    speedBack->color = _baseSpeedColor;
    engine::DoColor(*speedBack, glm::vec4(1.0f, 1.0f, 1.0f, _baseSpeedColor.w), kLookTime)
        .SetEase(engine::Ease::InOutQuad)
        .SetLoops(loops, engine::LoopType::Yoyo);
  }
  if (speedOutline != nullptr) {
    engine::KillTweens(*speedOutline);
    speedOutline->color = _baseOutlineColor;
    // The outline keeps its own red, green and blue; only its alpha rises to 1.
    engine::DoColor(*speedOutline, glm::vec4(glm::vec3(_baseOutlineColor), 1.0f), kLookTime)
        .SetEase(engine::Ease::InOutQuad)
        .SetLoops(loops, engine::LoopType::Yoyo);
  }
}

void MPSController::StartSpeedForce() {
  if (_isForced) return;
  _isForced = true;
  TweenToBoostLook(1);
}

void MPSController::StopSpeedForce() {
  if (!_isForced) return;
  _isForced = false;
  // Fades from the current colour with no reset, so a boost released after 0.1 s turns back
  // without a jump.
  if (speedBack != nullptr) {
    engine::KillTweens(*speedBack);
    engine::DoColor(*speedBack, _baseSpeedColor, kLookTime).SetEase(engine::Ease::InOutQuad);
  }
  if (speedOutline != nullptr) {
    engine::KillTweens(*speedOutline);
    engine::DoColor(*speedOutline, _baseOutlineColor, kLookTime).SetEase(engine::Ease::InOutQuad);
  }
}

void MPSController::SpeedUpgrade() { TweenToBoostLook(2); }

void MPSController::UpdateMPS() {
  if (mpsText == nullptr) return;
  const UnitController* units = UnitController::Instance(GetScene());
  const float mps = units != nullptr ? units->GetGeneralMPS() : 0.0f;
  _mpsShown.Show(*mpsText, static_cast<double>(mps), [](double v) { return UIManager::ConvertDouble(v) + "/sec"; });
}

void MPSController::UpdateCrown(engine::RectTransform& rect, std::string text, std::function<void()> action) {
  // Owns its copy of the text, because it may run long after this call has returned. The badge is
  // updated before `action` runs.
  auto arrival = [this, text = std::move(text), action = std::move(action)] {
    SetNewCrown(text);
    if (action) action();
  };
  // With nothing to fly to or with, `action` still runs, but before UpdateCrown returns, so
  // callers must be ready for that.
  if (overlay == nullptr || crown == nullptr) {
    arrival();
    return;
  }
  overlay->ShowOverlay(rect, *crown, std::move(arrival));
}

void MPSController::SetNewCrown(std::string_view text) {
  if (crown != nullptr) crown->Object().SetActive(true);
  if (crownText != nullptr) UIManager::SetText(*crownText, text);
  if (crownTextBG != nullptr) UIManager::SetText(*crownTextBG, text);
}

}  // namespace game
