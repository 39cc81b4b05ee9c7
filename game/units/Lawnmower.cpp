/*
 * Drives a unit that earns as it leaves tagged lot triggers. Update keeps price, income and speed
 * current; entering a trigger switches the grass effect, and leaving one pays from the income
 * Update last set.
 */
#include "game/units/Lawnmower.h"

#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "game/stars/StarsController.h"
#include "game/units/SegmentLookup.h"

namespace game {

namespace {
constexpr std::string_view kSegmentTag = "Segment";
}

void Lawnmower::Describe(engine::FieldTable<Lawnmower>& t) {
  Unit::DescribeUnit(t);
  t.Field("graceFX", &Lawnmower::graceFX).Field("mower", &Lawnmower::mower).Operation("Bounce", &Lawnmower::Bounce);
}

void Lawnmower::Start() {
  Init();
  if (mower != nullptr) _initScale = mower->LocalScale();
}

void Lawnmower::Update() {
  UpdateUnitInfo();
  UpdateSpeed();
}

void Lawnmower::OnTriggerEnter(engine::Collider& other) {
  const bool onLot = other.Object().CompareTag(kSegmentTag);
  // Acts on a change alone, so going from one lot straight to the next doesn't restart the effect.
  // The flag is kept even when there is no effect to play.
  if (onLot == _isFXEnabled) return;
  _isFXEnabled = onLot;
  if (graceFX == nullptr) return;
  if (onLot) {
    graceFX->Play();
  } else {
    graceFX->Stop();
  }
}

void Lawnmower::OnTriggerExit(engine::Collider& other) {
  if (!other.Object().CompareTag(kSegmentTag)) return;
  // A tagged collider outside every lot serves nobody.
  const Segment* lot = SegmentOf(other.Object());
  if (lot == nullptr) return;
  const float amount = LotIncome(lot->Level());
  AddMoney(amount);
  ShowText(amount, _transform->Position(), 1.0f);
}

void Lawnmower::Bounce() {
  if (mower == nullptr) return;
  // The target comes from the scale stored in Start, not the current one, so a repeated call
  // doesn't swell the mower further: 1 always goes to 1.15.
  engine::DoScale(*mower, _initScale + glm::vec3(0.15f), 1.0f)
      .SetDelay(0.1f)
      .SetEase(engine::Ease::InOutQuad)
      .SetLoops(-1, engine::LoopType::Yoyo);
}

}  // namespace game
