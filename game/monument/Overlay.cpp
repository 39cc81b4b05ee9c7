/*
 * Plays the crown's hand-over with tweens and one routine. ShowOverlay starts the pop-up and the
 * opening tweens, then leaves the rest to MoveCrownToCounter, whose waits are timed against the
 * tweens rather than signalled by them, so a changed duration or delay has to be matched there.
 * The crown changes parent twice, first to the canvas and then to the counter's parent, so that
 * its anchored position is comparable with the target's. Init prepares the closed state that
 * HideOverlay returns to.
 */
#include "game/monument/Overlay.h"

#include <glm/vec3.hpp>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/UIManager.h"
#include "game/util/TransformExtension.h"

namespace game {

namespace {

/// Makes `rect` a child of `parent` where it stands now: the world placement is kept and the
/// anchored position rewritten to match, so the next layout pass leaves it in place.
void SetParentKeepingPlacement(engine::RectTransform& rect, engine::Transform& parent) {
  engine::Transform& t = rect.GetTransform();
  t.SetParent(&parent, true);
  if (const engine::RectTransform* p = rect.ParentRect()) {
    const glm::vec2 parentSize = p->Size();
    const glm::vec2 parentMin = -p->pivot * parentSize;
    // The pivot reduces a stretched anchor to one point. For a parent of 1000 by 500 with a
    // centred pivot, parentMin is (-500, -250); a local position of (100, 50) becomes (600, 300)
    // with anchors at the parent's minimum corner, and stays (100, 50) with centred anchors.
    const glm::vec2 anchorRef = rect.anchorMin + (rect.anchorMax - rect.anchorMin) * rect.pivot;
    rect.SetAnchoredPosition(glm::vec2(t.LocalPosition()) - parentMin - parentSize * anchorRef);
  }
}

/// A flat scale of `s` in x and y, the designed z kept.
engine::Tween& DoFlatScale(engine::RectTransform& rect, float s, float duration) {
  engine::Transform& t = rect.GetTransform();
  return engine::DoScale(t, glm::vec3(s, s, t.LocalScale().z), duration);
}

}  // namespace

void Overlay::Describe(engine::FieldTable<Overlay>& t) {
  t.Field("background", &Overlay::background)
      .Field("overlay", &Overlay::overlay)
      .Field("crownPoint", &Overlay::crownPoint)
      .Field("shine", &Overlay::shine);
}

void Overlay::Init() {
  if (overlay != nullptr) {
    engine::Transform& t = overlay->GetTransform();
    t.SetLocalScale(glm::vec3(0.0f, 0.0f, t.LocalScale().z));
  }
  if (background != nullptr) {
    // The layout colour must be read before the backdrop is made transparent; a second run would
    // capture alpha 0 as the open look.
    _baseBack = background->color;
    _alhpaBack = glm::vec4(glm::vec3(_baseBack), 0.0f);
    background->color = _alhpaBack;
  }
}

void Overlay::RotateShine() {
  const float step = kShineSpeed * DeltaTime();
  // A 0.02 s frame turns entry 0 by 0.1 degrees and entry 1 by -0.1; further entries stay still.
  for (std::size_t i = 0; i < shine.size() && i < 2; ++i) {
    if (shine[i] != nullptr) TransformExtension::RotateZ(shine[i]->GetTransform(), i == 0 ? step : -step);
  }
}

void Overlay::ShowOverlay(engine::RectTransform& crown, engine::RectTransform& counterPoint,
                          std::function<void()> action) {
  CrownPopup(crown);
  if (background != nullptr) {
    background->Object().SetActive(true);
    engine::DoColor(*background, _baseBack, 0.2f).SetDelay(0.3f);
  }
  if (overlay != nullptr) DoFlatScale(*overlay, 1.0f, 0.2f).SetDelay(0.3f).SetEase(engine::Ease::OutBack);
  StartRoutine(MoveCrownToCounter(&crown, &counterPoint, std::move(action)));
}

void Overlay::CrownPopup(engine::RectTransform& crown) {
  if (const UIManager* ui = UIManager::Instance(GetScene()); ui != nullptr && ui->Canvas() != nullptr) {
    SetParentKeepingPlacement(crown, ui->Canvas()->GetTransform());
  }
  DoFlatScale(crown, 2.0f, 0.3f);
  if (crownPoint != nullptr) {
    engine::DoAnchorPos(crown, crownPoint->anchoredPosition, 0.3f).SetEase(engine::Ease::InOutSine);
  }
}

engine::Routine Overlay::MoveCrownToCounter(engine::RectTransform* crown, engine::RectTransform* counterPoint,
                                            std::function<void()> action) {
  co_await engine::WaitSeconds(1.5);
  HideOverlay();
  // Matches the 0.2 s closing tweens, so the flight starts with the panel gone.
  co_await engine::WaitSeconds(0.2);
  if (engine::Transform* parent = counterPoint->GetTransform().Parent()) SetParentKeepingPlacement(*crown, *parent);
  DoFlatScale(*crown, 1.0f, 0.7f);
  engine::Tween& flight = engine::DoAnchorPos(*crown, counterPoint->anchoredPosition, 0.7f);
  if (action) flight.OnComplete(std::move(action));
  GetScene().GetHaptics().Play(engine::HapticPreset::Medium);
}

void Overlay::HideOverlay() {
  if (background != nullptr) {
    engine::WorldObject* back = &background->Object();
    // Deactivated on completion, as doing it at once would cut the fade short.
    engine::DoColor(*background, _alhpaBack, 0.2f).SetEase(engine::Ease::InOutQuad).OnComplete([back] {
      back->SetActive(false);
    });
  }
  if (overlay != nullptr) DoFlatScale(*overlay, 0.0f, 0.2f).SetEase(engine::Ease::InBack);
}

}  // namespace game
