/*
 * Drives a unit that earns by throwing a paper at the lots it passes. Update refreshes price,
 * income and speed, then turns the wheels and the gear by that speed. FixedUpdate looks sideways
 * for a lot, and a newly met one leads to TossNewspaper, which starts all the tweens of the throw
 * and pays at once from the income Update last set. Start must have run first, since it stores the
 * hand's rest position and the body the ray ignores.
 */
#include "game/units/Biker.h"

#include <limits>

#include "engine/core/Scene.h"
#include "engine/math/Ray.h"
#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "game/neighbourhood/Segment.h"
#include "game/stars/StarsController.h"
#include "game/units/SegmentLookup.h"

namespace game {

void Biker::Describe(engine::FieldTable<Biker>& t) {
  Unit::DescribeUnit(t);
  t.Field("layer", &Biker::layer)
      .Required()
      .Field("gear", &Biker::gear)
      .Field("newspaper", &Biker::newspaper)
      .Field("handPoint", &Biker::handPoint)
      .Field("wheels", &Biker::wheels)
      .Field("newspaperFX", &Biker::newspaperFX);
}

void Biker::Start() {
  Init();
  if (handPoint != nullptr) _handStartPoint = handPoint->LocalPosition();
  _ownBody = GetComponent<engine::Rigidbody>();
}

void Biker::Update() {
  UpdateUnitInfo();
  UpdateSpeed();
  WheelsRotation();
  GearRotation();
}

void Biker::FixedUpdate() { RaycastHouse(); }

// The turns are per frame tick, not scaled by the frame time.
void Biker::WheelsRotation() {
  const float speed = follower != nullptr ? follower->FollowSpeed() : 0.0f;
  // Speed 4 turns a wheel by -2 degrees about its own z axis; multiplying on the right keeps the
  // turn in the wheel's local space.
  const glm::quat turn = engine::EulerToQuat({0.0f, 0.0f, -0.5f * speed});
  for (engine::Transform* wheel : wheels) {
    if (wheel != nullptr) wheel->SetLocalRotation(wheel->LocalRotation() * turn);
  }
}

void Biker::GearRotation() {
  if (gear == nullptr) return;
  const float speed = follower != nullptr ? follower->FollowSpeed() : 0.0f;
  gear->SetLocalRotation(gear->LocalRotation() * engine::EulerToQuat({-speed, 0.0f, 0.0f}));
}

void Biker::RaycastHouse() {
  if (_transform == nullptr) return;
  const engine::Ray ray{_transform->Position(), -_transform->Right()};
  engine::RaycastHit hit;
  if (!engine::PhysicsWorld::Of(GetScene())
           .Raycast(ray, hit, std::numeric_limits<float>::infinity(), layer, nullptr, _ownBody)) {
    // Forgetting the last object on a miss lets the same house be served again on a later pass.
    _hit = {};
    return;
  }
  engine::WorldObject& met = hit.collider->Object();
  // Staying beside one object over many physics steps pays for it once.
  if (_hit.Get() == &met) return;
  _hit = met.GetHandle();
  // A collider on the mask outside every lot is remembered, so it is not asked again, but
  // serves nobody.
  if (const Segment* lot = SegmentOf(met)) TossNewspaper(*lot);
}

void Biker::TossNewspaper(const Segment& target) {
  if (newspaperFX != nullptr) newspaperFX->SetActive(false);

  if (handPoint != nullptr) {
    // Both moves aim at positions derived from the stored rest point, so a throw that interrupts
    // another doesn't make the hand drift.
    engine::KillTweens(*handPoint);
    engine::DoLocalMoveAxis(*handPoint, 0, _handStartPoint.x - 0.5f, 0.2f);
    engine::DoLocalMoveAxis(*handPoint, 0, _handStartPoint.x, 0.2f).SetDelay(0.2f);
  }

  const glm::vec3 hand = handPoint != nullptr ? handPoint->Position() : _transform->Position();
  // A lot without a porch takes the paper at its own origin.
  const glm::vec3 porch = target.Porch() != nullptr ? target.Porch()->Position() : target.GetTransform().Position();
  // The middle point of the arc lies 1 unit above the midpoint in height: hand at 1.5 and porch at
  // 0.5 give (1.5 + 0.5 + 2) / 2 = 2, not 1.
  const glm::vec3 top((hand.x + porch.x) * 0.5f, (hand.y + porch.y + 2.0f) * 0.5f, (hand.z + porch.z) * 0.5f);
  if (newspaper != nullptr) {
    // Tweens left from the previous throw, such as its late shrink, would otherwise act on the new
    // one.
    engine::KillTweens(*newspaper);
    newspaper->SetLocalScale(glm::vec3(0.0f));
    newspaper->SetPosition(hand);
  }
  if (newspaperFX != nullptr) newspaperFX->SetActive(true);
  if (newspaper != nullptr) {
    engine::DoScale(*newspaper, 2.3f, 0.2f).SetEase(engine::Ease::OutBack);
    // The path begins where the paper is when the delay ends: at the hand, where it rests in
    // world space.
    engine::DoPath(*newspaper, {top, porch}, 0.5f).SetDelay(0.2f);
    engine::DoRotate(*newspaper, {180.0f, 180.0f, 180.0f}, 0.5f).SetDelay(0.2f);
    // Timeline of a throw: grow until 0.2 s, fly and spin until 0.7 s, lie at the porch until 1.2
    // s, shrink away by 1.4 s.
    engine::DoScale(*newspaper, 0.0f, 0.2f).SetDelay(1.2f).SetEase(engine::Ease::InBack);
  }

  const float amount = LotIncome(target.Level());
  AddMoney(amount);
  ShowText(amount, _transform->Position(), 1.0f);
}

}  // namespace game
