/*
 * Runs a star from its start to its collection. A tap and the timer in Update both end in
 * PickUpStar, which flies the star to a point worked out at start and reports it to the game
 * manager once it has shrunk away.
 */
#include "game/stars/Star.h"

#include "engine/camera/Camera.h"
#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/core/UIManager.h"
#include "game/tips/TipsManager.h"
#include "game/core/Sounds.h"

namespace game {

void Star::Describe(engine::FieldTable<Star>& t) { t.Field("fx", &Star::_fx).Optional(); }

void Star::StartParticle() {
  if (_fx != nullptr) _fx->SetActive(true);
}

void Star::Start() {
  _transform = &GetTransform();
  // Needs _transform set first, as its fallback reads the star's position.
  SetCounterPoint();
}

void Star::Update() { Timer(); }

void Star::OnTap() {
  if (TipsManager* tips = TipsManager::Instance(GetScene())) tips->HideDialogTip(TipsManager::Star);
  PickUpStar();
}

void Star::Timer() {
  _time += DeltaTime();
  if (engine::TimeReached(_time, _pickUpTime)) {
    // Back to zero so that the next frames do not start the flight over again.
    _time = 0.0f;
    PickUpStar();
  }
}

void Star::PickUpStar() {
  PlaySound(GetScene(), sound::kStar);
  // Ends a jump or an earlier flight still running, so that two do not move the star at once.
  engine::KillTweens(*_transform);
  engine::DoMove(*_transform, _worldPoint, 0.5f);
  engine::DoScale(*_transform, 0.0f, 0.3f).SetDelay(0.2f).OnComplete([this] {
    if (GameManager* gm = GameManager::Instance(GetScene())) gm->StarPickedUp();
    GetScene().Destroy(Object());
  });
}

void Star::SetCounterPoint() {
  const UIManager* ui = UIManager::Instance(GetScene());
  const engine::Camera* cam = ui != nullptr ? ui->Camera() : nullptr;
  const engine::RectTransform* canvas = ui != nullptr ? ui->Canvas() : nullptr;
  const float h = canvas != nullptr ? canvas->Size().y : 0.0f;
  if (cam == nullptr || h <= 0.0f) {
    // Without an interface to fly to, a collected star shrinks where it lies.
    _worldPoint = _transform->Position();
    return;
  }
  const float y = ui->StarsOnCanvasPosition().y;
  // The canvas y counts from the middle: with h = 1000 and y = 400 the point is at 0.9 of the
  // screen's height.
  const glm::vec3 screen(0.0f, (y + h * 0.5f) / h * cam->ScreenSize().y, 18.0f);
  _worldPoint = cam->ScreenToWorldPoint(screen);
}

}  // namespace game
