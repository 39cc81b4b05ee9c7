/*
 * Moves a waiting pedestrian with tweens and makes it wave on a timer. Spawn and GoHome first kill
 * the tweens still running on the transform, so an unfinished walk cannot pull against the new
 * one. The timer runs on every update, whichever walk is under way.
 */
#include "game/neighbourhood/Passenger.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameTime.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleEffect.h"
#include "engine/tween/Tweens.h"

namespace game {

void Passenger::Describe(engine::FieldTable<Passenger>& t) {
  t.Field("animator", &Passenger::animator).Field("collider", &Passenger::collider).Field("fx", &Passenger::fx);
}

// The map activates a passenger and spawns it in one step, before its start hook, so the
// transform is taken as soon as the object wakes.
void Passenger::Awake() { _transform = &GetTransform(); }

void Passenger::Start() { _transform = &GetTransform(); }

void Passenger::Update() { Timer(); }

void Passenger::Timer() {
  _time += DeltaTime();
  if (!engine::TimeReached(_time, _wavingTime)) return;
  // Restarts from zero and drops the overshoot, so a gap lasts 5 s plus up to one frame.
  _time = 0.0f;
  if (animator != nullptr) animator->SetTrigger("Waving");
}

void Passenger::Spawn() {
  engine::Transform& self = *_transform;
  engine::KillTweens(self);
  if (animator != nullptr) animator->SetBool("IsMove", true);
  engine::DoScale(self, kStandScale, kGrowSeconds);
  // The target is fixed from the local z at the call: starting at 2, it walks to 8.
  engine::DoLocalMoveAxis(self, 2, self.LocalPosition().z + kWalkOut, kWalkSeconds).SetDelay(kGrowSeconds).OnComplete([this] {
    _transform->SetLocalRotation(_transform->LocalRotation() * engine::EulerToQuat({0.0f, 90.0f, 0.0f}));
    if (animator != nullptr) animator->SetBool("IsMove", false);
    if (collider != nullptr) collider->SetEnabled(true);
  });
}

void Passenger::GoHome(engine::Transform* porch) {
  engine::Transform& self = *_transform;
  engine::KillTweens(self);
  // Its 1 s wait matches the move's delay, so the walking animation starts with the movement.
  StartRoutine(DelayedMove());
  if (fx != nullptr) fx->Play();
  self.SetParent(nullptr, true);
  engine::DoScale(self, 1.5f, 0.1f);
  if (porch != nullptr) {
    self.LookAt(porch->Position(), {0.0f, 1.0f, 0.0f});
    engine::DoMove(self, porch->Position(), 1.5f).SetDelay(1.0f);
  }
  // Gone by 2.2 s, before the move ends at 2.5 s.
  engine::DoScale(self, 0.0f, 0.1f).SetDelay(2.1f);
}

engine::Routine Passenger::DelayedMove() {
  co_await engine::WaitSeconds(1.0);
  if (animator != nullptr) animator->SetBool("IsMove", true);
}

}  // namespace game
