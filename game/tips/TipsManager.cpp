/*
 * Runs two canvas tips for a first run: a delayed speed tip that fades, and one dialog bubble that
 * grows and shrinks. A routine raises `_isSpeedTipVisible` after the delay, and `Update` then
 * measures boost time until it starts the fade-out. The bubble is a single object, with `_type`
 * remembering which kind it was last shown for. Hiding ends in a tween callback that deactivates
 * the object, so showing kills running tweens first.
 */
#include "game/tips/TipsManager.h"

#include <algorithm>

#include "engine/core/GameTime.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/camera/ScreenTools.h"
#include "game/core/GameManager.h"
#include "game/core/UIManager.h"

namespace game {

bool TipsManager::IsFirstLoad(const engine::Scene& scene) {
  // A scene without a game context counts as a first load, so tips are allowed there.
  const GameContext* context = GameContext::Find(scene);
  return context == nullptr || context->isFirstLoad;
}

namespace {
constexpr double kSpeedTipDelay = 6.0;
constexpr float kSpeedTipHoldSeconds = 3.0f;
constexpr float kFadeSeconds = 0.2f;
constexpr float kDialogScale = 0.8f;
constexpr glm::vec4 kClearWhite{1.0f, 1.0f, 1.0f, 0.0f};
constexpr glm::vec4 kWhite{1.0f};
}  // namespace

void TipsManager::Describe(engine::FieldTable<TipsManager>& t) {
  t.Field("speedTip", &TipsManager::speedTip)
      .Field("dialogTip", &TipsManager::dialogTip)
      .Field("dialogText", &TipsManager::dialogText);
}

void TipsManager::ShowSpeedTip() {
  if (!IsFirstLoad(GetScene()) || speedTip == nullptr) return;
  StartRoutine(SpeedTipRoutine());
}

engine::Routine TipsManager::SpeedTipRoutine() {
  co_await engine::WaitSeconds(kSpeedTipDelay);
  _isSpeedTipVisible = true;
  _speedTipTime = 0.0f;
  // A fade-out still running would deactivate the tip when it ends. Clearing the colour before
  // activation keeps the tip from flashing at full opacity before its fade-in.
  engine::KillTweens(*speedTip);
  speedTip->SetColor(kClearWhite);
  speedTip->Object().SetActive(true);
  engine::DoColor(*speedTip, kWhite, kFadeSeconds).SetEase(engine::Ease::InOutSine);
}

void TipsManager::Update() {
  if (!_isSpeedTipVisible) return;
  const GameManager* gm = GameManager::Instance(GetScene());
  if (gm != nullptr && gm->IsForced()) {
    // Time counts only while the boost is held, and a release starts it over: two holds of 2 s
    // with a gap leave the tip up, one hold of 3 s hides it.
    _speedTipTime += DeltaTime();
    if (engine::TimeReached(_speedTipTime, kSpeedTipHoldSeconds)) HideSpeedTip();
  } else {
    _speedTipTime = 0.0f;
  }
}

void TipsManager::HideSpeedTip() {
  if (!IsFirstLoad(GetScene())) return;
  // Lowered before the fade begins, otherwise `Update` would restart the hide on later frames of
  // the 0.2 s fade.
  _isSpeedTipVisible = false;
  engine::Image* tip = speedTip;
  engine::KillTweens(*tip);
  engine::DoColor(*tip, kClearWhite, kFadeSeconds).SetEase(engine::Ease::InOutSine).OnComplete([tip] {
    tip->Object().SetActive(false);
  });
}

void TipsManager::ShowDialogTip(std::int32_t type, const glm::vec3& position, std::string_view text) {
  if (!IsFirstLoad(GetScene()) || dialogTip == nullptr) return;
  // Recorded at each show, because `HideDialogTip` acts only on a matching type.
  _type = static_cast<Type>(type);
  if (dialogText != nullptr) UIManager::SetText(*dialogText, text);
  // A hide still fading out must not close the bubble that replaces it.
  engine::KillTweens(*dialogTip);
  dialogTip->Object().SetActive(true);
  dialogTip->GetTransform().SetLocalScale(glm::vec3(0.0f));
  glm::vec2 anchored(position.x, position.y);
  // A star's position is projected from the world to the canvas. If the camera or canvas is
  // absent, its x and y are used as they stand, as for a crown.
  if (_type == Star) {
    const UIManager* ui = UIManager::Instance(GetScene());
    if (ui != nullptr && ui->Camera() != nullptr && ui->Canvas() != nullptr) {
      anchored = ScreenTools::WorldToCanvasPosition(*ui->Camera(), position, *ui->Canvas(), true);
    }
  }
  dialogTip->SetAnchoredPosition(KeptOnScreen(anchored));
  engine::DoScale(*dialogTip, kDialogScale, kFadeSeconds).SetEase(engine::Ease::InOutSine);
}

glm::vec2 TipsManager::KeptOnScreen(glm::vec2 anchored) const {
  // The bubble at its full scale stays inside the canvas, a margin from each edge: a star near
  // the side of a narrow phone would otherwise push its tip over the edge.
  const UIManager* ui = UIManager::Instance(GetScene());
  if (ui == nullptr || ui->Canvas() == nullptr) return anchored;
  constexpr float kMargin = 16.0f;
  const glm::vec2 half = ui->Canvas()->Size() * 0.5f;
  const glm::vec2 size = dialogTip->Size() * kDialogScale;
  const glm::vec2 pivot = dialogTip->pivot;
  // The pivot decides how much of the bubble lies on each side of the anchor. With a canvas 400
  // wide, a bubble 200 wide (160 once scaled) and pivot 0.5, the range is -104 to 104, so an
  // anchor at 150 moves to 104.
  const float loX = -half.x + kMargin + pivot.x * size.x, hiX = half.x - kMargin - (1.0f - pivot.x) * size.x;
  const float loY = -half.y + kMargin + pivot.y * size.y, hiY = half.y - kMargin - (1.0f - pivot.y) * size.y;
  // `std::clamp` needs its low bound no greater than its high one. A bubble too large for the
  // canvas and margins inverts them, and that axis is then left alone.
  if (loX <= hiX) anchored.x = std::clamp(anchored.x, loX, hiX);
  if (loY <= hiY) anchored.y = std::clamp(anchored.y, loY, hiY);
  return anchored;
}

void TipsManager::HideDialogTip(std::int32_t type) {
  // Only a shown bubble has anything to hide: a tap on any star asks, tip or not.
  if (!IsFirstLoad(GetScene()) || dialogTip == nullptr || type != _type || !dialogTip->Object().ActiveSelf()) return;
  engine::RectTransform* bubble = dialogTip;
  engine::KillTweens(*bubble);
  engine::DoScale(*bubble, 0.0f, kFadeSeconds).SetEase(engine::Ease::InOutSine).OnComplete([bubble] {
    bubble->Object().SetActive(false);
  });
}

}  // namespace game
