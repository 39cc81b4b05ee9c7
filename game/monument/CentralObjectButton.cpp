/*
 * Sells monument levels for stars through one button. While levels remain, Update polls the star
 * count, reveals the button once and passes affordability to ToggleButtonState, which starts the
 * pulse. A click goes to BuyLevel, which hands the crown to MPSController and shrinks the button;
 * CrownArrived then runs the stored action and starts UpdateButton, which brings the crown and
 * button back after a wait. _isCrownUpdating spans that trip and keeps a second purchase out.
 */
#include "game/monument/CentralObjectButton.h"

#include <string>

#include <glm/vec3.hpp>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/camera/ScreenTools.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"
#include "game/monument/CentralObject.h"
#include "game/core/GameContext.h"
#include "game/monument/MPSController.h"
#include "game/tips/TipsManager.h"
#include "game/core/Sounds.h"

namespace game {

void CentralObjectButton::Describe(engine::FieldTable<CentralObjectButton>& t) {
  DescribeBase(t);
  t.Field("percentBG", &CentralObjectButton::percentBG)
      .Field("crown", &CentralObjectButton::crown)
      .Field("image", &CentralObjectButton::image);
}

std::int32_t CentralObjectButton::MonumentLevel() const {
  const CentralObject* monument = CentralObject::Instance(GetScene());
  return monument != nullptr ? monument->Level() : 0;
}

void CentralObjectButton::Start() {
  Init();
  if (_rect == nullptr) return;
  // The button stands over the monument at the world origin.
  if (const UIManager* ui = UIManager::Instance(GetScene()); ui != nullptr && ui->Camera() != nullptr && ui->Canvas() != nullptr) {
    _rect->SetAnchoredPosition(ScreenTools::WorldToCanvasPosition(*ui->Camera(), glm::vec3(0.0f), *ui->Canvas(), true));
  }
  // Hidden by scale and not by deactivation, so Update goes on running and can reveal the button.
  _rect->GetTransform().SetLocalScale(glm::vec3(0.0f));
}

void CentralObjectButton::Update() {
  if (MonumentLevel() > CentralObject::kLastLevel - 1) return;
  const GameManager* gm = GameManager::Instance(GetScene());
  const std::int32_t stars = gm != nullptr ? gm->Stars() : 0;
  const std::int32_t first = Settings::Of(GetScene()).TownStarPrice(0, GameContext::TownNumber(GetScene()));
  // The level test covers a game resumed with its stars spent: level 1 with 0 stars still reveals
  // the button. Nothing sets _isActive back, so this block runs once.
  if (!_isActive && (stars >= first || MonumentLevel() >= 1)) {
    _isActive = true;
    if (_rect != nullptr) {
      ShowRect(*_rect, nullptr);
      if (TipsManager* tips = TipsManager::Instance(GetScene())) {
        tips->ShowDialogTip(TipsManager::Crown, glm::vec3(_rect->anchoredPosition, 0.0f), std::string(kTipText));
      }
    }
  }
  ToggleButtonState(_price <= static_cast<double>(stars) && !_isCrownUpdating);
}

ButtonBase& CentralObjectButton::SetPrice(double price) {
  ButtonBase::SetPrice(price);
  if (priceText != nullptr) UIManager::SetText(*priceText, UIManager::ConvertDouble(_price));
  return *this;
}

ButtonBase& CentralObjectButton::SetDescription(std::string_view description) {
  if (percentBG != nullptr) UIManager::SetText(*percentBG, description);
  return ButtonBase::SetDescription(description);
}

ButtonBase& CentralObjectButton::SetAction(std::function<void()> action) {
  ButtonBase::SetAction(std::move(action));
  _button = GetComponent<engine::Button>();
  if (_button != nullptr) _button->onClick.Add(engine::Delegate<void()>::Bind<&CentralObjectButton::BuyLevel>(this));
  return *this;
}

void CentralObjectButton::ShowRect(engine::RectTransform& button, std::function<void()> action) {
  // At the last level `action` is dropped without being called.
  if (MonumentLevel() < CentralObject::kLastLevel) ButtonBase::ShowRect(button, std::move(action));
}

void CentralObjectButton::ToggleButtonState(bool value) {
  if (MonumentLevel() > CentralObject::kLastLevel - 1) return;
  // Called every frame, so the bounce marks exactly the change to affordable.
  if (_button != nullptr && !_button->Interactable() && value) Bounce();
  ButtonBase::ToggleButtonState(value);
  // Without the flag, Pulse would kill and restart its tweens on every enabled frame and never get
  // past its first step.
  if (value && !_isBounce) {
    _isBounce = true;
    Pulse();
  }
}

void CentralObjectButton::Pulse() {
  if (_rect == nullptr) Init();
  if (_rect == nullptr) return;
  engine::KillTweens(*_rect);
  // Brings the button to full size from whatever scale the killed tweens left, such as a pop-in
  // begun in the same Update. The swell waits out these 0.1 s, reaches 1.05 at 0.6 s, then takes
  // 0.5 s each way.
  engine::DoScale(*_rect, 1.0f, 0.1f);
  engine::DoScale(*_rect, 1.05f, 0.5f)
      .SetDelay(0.1f)
      .SetEase(engine::Ease::InOutSine)
      .SetLoops(-1, engine::LoopType::Yoyo);
}

void CentralObjectButton::BuyLevel() {
  // A click wired twice, or a click from code in the same frame, buys nothing more.
  if (_isCrownUpdating) return;
  _isCrownUpdating = true;
  // Paid at the tap: the stars and the level are saved together below, so closing the game
  // while the crown flies loses neither. The flight is the show.
  if (CentralObject* monument = CentralObject::Instance(GetScene())) monument->PayNextLevel();
  GetScene().GetHaptics().Play(engine::HapticPreset::Light);
  PlaySound(GetScene(), sound::kLevelUp);
  if (TipsManager* tips = TipsManager::Instance(GetScene())) tips->HideDialogTip(TipsManager::Crown);
  // Copied at the tap, so a label rewritten during the flight does not change what the badge will
  // show.
  const std::string text = descriptionText != nullptr ? descriptionText->Text() : std::string();
  MPSController* meter = MPSController::Instance(GetScene());
  if (meter != nullptr && crown != nullptr) {
    meter->UpdateCrown(*crown, text, [this] { CrownArrived(); });
  } else {
    // Nothing to fly: the purchase completes at once.
    if (meter != nullptr) meter->SetNewCrown(text);
    CrownArrived();
  }
  if (_rect == nullptr) Init();
  if (_rect != nullptr) {
    engine::KillTweens(*_rect);
    // The flag clears only when the shrink completes, which lets the returned button pulse again.
    // kReturnDelay (0.5 s) must stay longer than this 0.2 s, because the arrival can be immediate.
    engine::DoScale(*_rect, 0.0f, 0.2f).OnComplete([this] { _isBounce = false; });
  }
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->AddStars(-static_cast<std::int32_t>(_price));
}

void CentralObjectButton::CrownArrived() {
  // The action comes first, so UpdateButton sees any level change it makes. The event goes out
  // last; MPSController answers it with its flash.
  if (_action) _action();
  StartRoutine(UpdateButton());
  if (engine::Event<>& e = GameContext::Of(GetScene()).bought; e.HasListeners()) e.Raise();
}

engine::Routine CentralObjectButton::UpdateButton() {
  const bool isFull = MonumentLevel() > CentralObject::kLastLevel - 1;
  co_await engine::WaitSeconds(kReturnDelay);
  // _isCrownUpdating stays set here, so BuyLevel refuses every later click, and the button keeps
  // the zero scale from the last tap.
  if (isFull) {
    if (crown != nullptr) crown->GetTransform().SetLocalScale(glm::vec3(0.0f));
    co_return;
  }
  _isCrownUpdating = false;
  if (crown != nullptr && image != nullptr) {
    engine::Transform& t = crown->GetTransform();
    // The hand-over leaves the crown under the parent of the meter's badge, so it is taken back
    // under `image`, then re-centred and resized with its own z kept.
    t.SetParent(&image->GetTransform(), true);
    t.SetSiblingIndex(0);
    crown->SetAnchoredPosition(glm::vec2(0.0f));
    t.SetLocalScale(glm::vec3(1.0f, 1.0f, t.LocalScale().z));
  }
  if (_rect != nullptr) ShowRect(*_rect, nullptr);
}

}  // namespace game
