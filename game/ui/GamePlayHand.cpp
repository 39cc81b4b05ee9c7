/*
 * With isCreative set, shows a hand that follows the pointer and swaps sprites as it is pressed;
 * otherwise the object switches itself off in its first update. Start finds the components and
 * prepares one of the two modes, which Update then carries out. A missing component or canvas
 * drops only the part that needs it.
 */
#include "game/ui/GamePlayHand.h"

#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectUtility.h"
#include "engine/ui/UiTweens.h"
#include "game/core/UIManager.h"

namespace game {

namespace {
constexpr glm::vec2 kCentre{0.5f, 0.5f};
/// The hint motion of normal mode, stopped at the first frame tick before it is ever drawn.
constexpr glm::vec2 kHintOffset{-60.0f, 90.0f};
constexpr float kHintSeconds = 1.0f;
}  // namespace

void GamePlayHand::Describe(engine::FieldTable<GamePlayHand>& t) {
  t.Field("isCreative", &GamePlayHand::isCreative)
      .Field("handUp", &GamePlayHand::handUp)
      .Field("handDown", &GamePlayHand::handDown);
}

engine::RectTransform* GamePlayHand::HandRect() const {
  return _hand != nullptr ? _hand->GetComponent<engine::RectTransform>() : nullptr;
}

void GamePlayHand::Start() {
  _audio = GetComponent<engine::AudioSource>();
  _transform = GetComponent<engine::RectTransform>();
  _hand = Object().GetComponentInChildren<engine::Image>();
  engine::RectTransform* handRect = HandRect();
  if (isCreative) {
    if (_transform != nullptr) {
      // With anchors and pivot centred, the position MoveHands writes is an offset from the
      // parent's centre.
      _transform->SetAnchors(kCentre, kCentre);
      _transform->SetPivot(kCentre);
    }
    // The quaternion takes w first, so this is the identity rotation.
    GetTransform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (handRect != nullptr) handRect->GetTransform().SetLocalScale(glm::vec3(1.0f));
  } else if (handRect != nullptr) {
    engine::DoAnchorPos(*handRect, kHintOffset, kHintSeconds)
        .SetEase(engine::Ease::InSine)
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
}

void GamePlayHand::Update() {
  if (!isCreative) {
    if (Object().ActiveSelf()) {
      Object().SetActive(false);
      // The hint tween loops without end, so nothing but this call stops it.
      if (engine::RectTransform* handRect = HandRect()) engine::KillTweens(*handRect);
    }
    return;
  }
  MoveHands();
  const engine::Pointer& pointer = GetScene().GetPointer();
  // Set from the held state every frame, so the sprite cannot stay wrong after a missed press or
  // release.
  ChangeHand(pointer.Held());
  if (pointer.PressedThisFrame() && _audio != nullptr && !_audio->IsPlaying()) _audio->Play();
}

void GamePlayHand::ChangeHand(bool isHandDown) {
  if (_hand != nullptr) _hand->SetSprite(isHandDown ? handDown : handUp);
}

void GamePlayHand::MoveHands() {
  const UIManager* ui = UIManager::Instance(GetScene());
  if (_transform == nullptr || ui == nullptr || ui->Canvas() == nullptr) return;
  glm::vec2 local(0.0f);
  // If the conversion fails, the hand stays where it was.
  if (engine::ScreenPointToLocalPointInRectangle(*ui->Canvas(), GetScene().GetPointer().Position(), nullptr, local)) {
    _transform->SetAnchoredPosition(local);
  }
}

}  // namespace game
