#include "game/units/Taxi.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"
#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "game/core/GameManager.h"
#include "game/core/UIManager.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/stars/StarsController.h"
#include "game/neighbourhood/Passenger.h"
#include "game/units/SegmentLookup.h"

namespace game {

namespace {
/// The countdown runs this many times faster while the boost is held.
constexpr float kForcedTimeFactor = 5.0f;
/// Colliders of moving bodies the lot ray may pass through before giving up.
constexpr int kMaxRayPasses = 8;

float UpgradedLotFactor(const engine::Scene& scene) {
  const MapController* map = MapController::Instance(scene);
  const float upgraded = map != nullptr ? static_cast<float>(map->UpgradedCount()) : 0.0f;
  return upgraded * 0.1f + 1.0f;
}
}  // namespace

void Taxi::Describe(engine::FieldTable<Taxi>& t) {
  DescribeUnit(t);
  t.Field("timerText", &Taxi::timerText);
}

bool Taxi::IsCountdownOver() const {
  // Float frame times summed down from 24 s are allowed their rounding, so 1200 frames of 0.02 s
  // make one ride.
  return engine::TimeReached(static_cast<double>(_arrivalTime) - static_cast<double>(_time), _arrivalTime);
}

float Taxi::RideIncome() const { return GetIncomeWithPercent(_income * UpgradedLotFactor(GetScene())); }

float Taxi::GetMPS() const { return GetIncomeWithPercent(_income * UpgradedLotFactor(GetScene()) / (_arrivalTime + 2.0f)); }

void Taxi::Start() {
  _transform = &GetTransform();
  _textTransform = timerText != nullptr ? &timerText->GetTransform() : nullptr;
}

void Taxi::Spawn(bool isLoad) {
  Unit::Spawn(isLoad);
  _time = _arrivalTime;
  StartRoutine(SpawnPassenger());
}

void Taxi::UpdateSpeed() {
  if (follower == nullptr) return;
  const GameManager* gm = GameManager::Instance(GetScene());
  const float speed = static_cast<float>(gm != nullptr ? gm->Speed() : 0.0);
  follower->SetFollowSpeed(speed + kExtraSpeed);
  KeepMoving();
}

void Taxi::KeepMoving() {
  _isStop = false;
  if (follower == nullptr) return;
  _speed = follower->FollowSpeed();
  follower->SetFollowSpeed(_speed);
}

void Taxi::StopMoving() {
  _isStop = true;
  if (follower != nullptr) follower->SetFollowSpeed(0.0f);
}

void Taxi::Update() {
  UpdateUnitInfo();
  if (_isStop) return;
  UpdateSpeed();
  Timer();
  if (_isFree || _textTransform == nullptr || timerText == nullptr) return;

  if (body != nullptr) {
    const glm::vec3 at = body->Position();
    _textTransform->SetPosition({at.x, _textTransform->Position().y, at.z});
  }
  // Whole seconds left, truncated; a countdown waiting for a bought lot reads 00, not -1.
  const int seconds = _time > 0.0f ? static_cast<int>(std::trunc(_time)) : 0;
  _timerShown.Show(*timerText, seconds, [seconds](double) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", seconds);
    return std::string(text);
  });
}

void Taxi::Timer() {
  if (_isFree) return;
  const GameManager* gm = GameManager::Instance(GetScene());
  const bool forced = gm != nullptr && gm->IsForced();
  const bool wasCounting = !IsCountdownOver();
  _time -= DeltaTime() * (forced ? kForcedTimeFactor : 1.0f);
  if (!IsCountdownOver()) return;

  // The countdown hides once, when it runs out, and stays hidden while the taxi looks for a lot.
  if (wasCounting && _textTransform != nullptr) {
    engine::KillTweens(*_textTransform);
    engine::DoScale(*_textTransform, 0.0f, 0.1f).SetEase(engine::Ease::OutBack);
  }
  // Nowhere to drop the passenger: drive on and look again next frame.
  Segment* lot = FindBoughtSegment();
  if (lot == nullptr || lot->Level() <= 0) return;

  _isFree = true;
  StopMoving();
  _time = _arrivalTime;
  if (_passenger != nullptr) {
    engine::Transform& rider = _passenger->GetTransform();
    rider.SetParent(nullptr, true);
    engine::DoScale(rider, 1.5f, 0.1f);
    _passenger->GoHome(lot->Porch());
    _passenger = nullptr;
  }
  const float amount = RideIncome();
  AddMoney(amount);
  ShowText(amount, GetTransform().Position(), 1.0f);
  StartRoutine(SpawnPassenger());
}

Segment* Taxi::FindBoughtSegment() const {
  engine::Transform& self = GetTransform();
  engine::Ray ray;
  ray.origin = self.Position() + glm::vec3(0.0f, kRayHeight, 0.0f);
  ray.direction = glm::vec3(0.0f, -1.0f, 0.0f);
  const engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(GetScene());
  const engine::Rigidbody* ownBody = GetComponent<engine::Rigidbody>();
  const engine::Collider* skip = nullptr;
  for (int pass = 0; pass < kMaxRayPasses; ++pass) {
    engine::RaycastHit hit;
    if (!physics.Raycast(ray, hit, std::numeric_limits<float>::infinity(), engine::DefaultRaycastLayers, skip,
                         ownBody)) {
      return nullptr;
    }
    const engine::Transform& met = hit.collider->GetTransform();
    const bool isOwn = &met == &self || met.IsChildOf(self);
    if (!isOwn && hit.collider->AttachedBody() == nullptr) return SegmentOf(hit.collider->Object());
    // Something moving stands in the way: look on from where the ray met it.
    skip = hit.collider;
    ray.origin = hit.point;
  }
  return nullptr;
}

void Taxi::OnTriggerEnter(engine::Collider& other) {
  if (!_isFree || !other.Object().CompareTag("Passenger")) return;
  Passenger* passenger = other.Object().GetComponent<Passenger>();
  if (passenger == nullptr) return;
  _isFree = false;
  StopMoving();
  _passenger = passenger;
  StartRoutine(PickUpPassenger(&other));
}

void Taxi::Bounce() {
  if (body == nullptr) return;
  engine::DoScale(*body, body->LocalScale() + glm::vec3(0.15f), 0.5f)
      .SetEase(engine::Ease::InOutQuad)
      .SetLoops(2, engine::LoopType::Yoyo);
}

engine::Routine Taxi::PickUpPassenger(engine::Collider* other) {
  co_await engine::WaitSeconds(kPickUpSeconds);
  Bounce();
  if (_passenger != nullptr) {
    engine::Transform& rider = _passenger->GetTransform();
    engine::DoScale(rider, 0.0f, 0.1f);
    rider.SetParent(&GetTransform(), true);
  }
  other->SetEnabled(false);
  if (_textTransform != nullptr) {
    engine::KillTweens(*_textTransform);
    engine::DoScale(*_textTransform, 1.0f, 0.1f).SetEase(engine::Ease::InBack);
  }
  _isStop = false;
}

engine::Routine Taxi::SpawnPassenger() {
  co_await engine::NextFrame();
  // With no lot under the taxi the map may place the passenger at any bought lot (index -1
  // matches none), so the taxi always has someone to fetch.
  const Segment* lot = FindBoughtSegment();
  if (MapController* map = MapController::Instance(GetScene())) map->SpawnPassenger(lot != nullptr ? lot->Index() : -1);
  co_await engine::WaitSeconds(kDropOffSeconds);
  KeepMoving();
}

}  // namespace game
