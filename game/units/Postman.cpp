#include "game/units/Postman.h"

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"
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

void Postman::Describe(engine::FieldTable<Postman>& t) {
  Unit::DescribeUnit(t);
  t.Field("animator", &Postman::animator).Field("model", &Postman::model);
}

void Postman::Start() { Init(); }

void Postman::Update() {
  UpdateUnitInfo();
  // At a box the follow speed stays 0 and `_speed` keeps the walking speed for `GetMPS`.
  if (!_isPuttingMail) UpdateSpeed();
}

void Postman::OnTriggerEnter(engine::Collider& other) {
  if (_isPuttingMail || !other.Object().CompareTag("Postbox")) return;
  // A box outside every lot has nobody to deliver to: the postman walks past it.
  Segment* lot = SegmentOf(other.Object());
  if (lot == nullptr) return;
  _segment = lot;
  _isPuttingMail = true;
  if (follower != nullptr) follower->SetFollowSpeed(0.0f);
  TurnModel({0.0f, -90.0f, 0.0f});
  if (animator != nullptr) animator->SetTrigger("PutMail");
}

void Postman::KeepMoving() {
  if (!_isPuttingMail) return;
  _segment->PlayPostFX();
  const float amount = LotIncome(_segment->Level());
  AddMoney(amount);
  ShowText(amount, _transform->Position(), 1.0f);
  _isPuttingMail = false;
  TurnModel({0.0f, 0.0f, 0.0f});
  if (follower != nullptr) follower->SetFollowSpeed(_speed);
}

void Postman::TurnModel(const glm::vec3& localEuler) {
  if (model == nullptr) return;
  // Only the previous turn is cut off: `model` may also be the body that is growing in.
  GetScene().Tweens().Kill(_turn);
  _turn = engine::DoLocalRotate(*model, localEuler, 0.1f).Id();
}

}  // namespace game
