#pragma once

#include <string_view>

#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"
#include "game/core/UIManager.h"
#include "game/units/Unit.h"

namespace engine {
class Collider;
class Label;
}  // namespace engine

namespace game {

class Passenger;
class Segment;

/// The fourth service unit. It cruises its path until it meets a waiting passenger, stops,
/// takes the passenger aboard and counts a 24 s ride down above itself (five times faster
/// during the boost). When the countdown is over and the taxi is over a bought lot it drops the
/// passenger there, earns one fare and asks the map for the next passenger elsewhere.
///
/// States: cruising (free, moving), picking up (taken, stopped, 0.5 s), riding (taken, moving,
/// counting down), dropping off (free, stopped, one frame + 0.5 s).
class Taxi : public Unit {
 public:
  /// Seconds a ride lasts.
  static constexpr float kArrivalTime = 24.0f;
  /// The taxi drives this much faster than the global speed, world units per second.
  static constexpr float kExtraSpeed = 1.2f;
  /// Seconds held still to take a passenger aboard, and after a drop before driving on.
  static constexpr double kPickUpSeconds = 0.5;
  static constexpr double kDropOffSeconds = 0.5;
  /// Height above the taxi the lot ray starts from, world units.
  static constexpr float kRayHeight = 2.0f;

  /// The ride countdown, a label placed in the world above the taxi.
  engine::Label* timerText = nullptr;

  static void Describe(engine::FieldTable<Taxi>& t);

  std::string_view KindName() const override { return "Taxi"; }
  /// One fare per ride and its two seconds of stops: income × the upgraded-lot factor / 26 s.
  float GetMPS() const override;
  /// The grow-in, then a fresh countdown and a passenger placed for the ride to come.
  void Spawn(bool isLoad) override;

  /// No passenger aboard (cruising or dropping off).
  bool IsFree() const { return _isFree; }
  /// Held still while picking up or dropping off.
  bool IsStop() const { return _isStop; }
  /// Seconds left in the current ride.
  float TimeLeft() const { return _time; }
  /// The fare of one ride, with the upgraded-lot factor and the monument's percentage.
  float RideIncome() const;
  /// The passenger being picked up or carried; null when free. Not owned.
  Passenger* CurrentPassenger() const { return _passenger; }

  /// The lot under the taxi, bought or not: the `Segment` of the nearest collider met by a ray
  /// cast straight down from 2 units above the taxi (on the collider's object or its nearest
  /// ancestor with one); null where that collider belongs to no lot or nothing is met. The ray
  /// passes through the taxi and whatever rides in it, and through every moving body (units,
  /// passengers): those are never a lot.
  Segment* FindBoughtSegment() const;

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  /// The global speed + 1.2, and driving on.
  void UpdateSpeed() override;

 private:
  void Timer();
  /// The ride's countdown has reached 0.
  bool IsCountdownOver() const;
  void KeepMoving();
  void StopMoving();
  void Bounce();
  engine::Routine PickUpPassenger(engine::Collider* other);
  engine::Routine SpawnPassenger();

  Passenger* _passenger = nullptr;
  engine::Transform* _textTransform = nullptr;
  bool _isFree = true;
  bool _isStop = false;
  float _arrivalTime = kArrivalTime;
  float _time = 0.0f;
  NumberText _timerShown;
};

}  // namespace game
