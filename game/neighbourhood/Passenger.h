#pragma once

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Animator;
class Collider;
class ParticleEffect;
}  // namespace engine

namespace game {

/// A pedestrian who waits for the taxi. The map places it at a bought lot's porch and calls
/// `Spawn`: it walks 6 units out, turns and waits, waving every 5 s whatever it is doing. The
/// taxi picks it up through its collider (hidden, riding along) and at the end of the ride
/// sends it home to a porch with `GoHome`; it vanishes on the way and stays active at scale 0
/// until it is placed again.
class Passenger : public engine::Component {
 public:
  /// Seconds between waves.
  static constexpr float kWavingTime = 5.0f;
  /// How far the walk out from the porch goes, along the lot's local z, world units.
  static constexpr float kWalkOut = 6.0f;
  /// The scale it grows to when placed, over `kGrowSeconds`.
  static constexpr float kStandScale = 1.5f;
  static constexpr float kGrowSeconds = 0.1f;
  /// The walk out starts `kGrowSeconds` after the placing and lasts this long.
  static constexpr float kWalkSeconds = 1.5f;

  /// Has the bool "IsMove" (walking) and the trigger "Waving".
  engine::Animator* animator = nullptr;
  /// On this passenger's own object, tagged "Passenger"; enabled at the end of the walk out and
  /// disabled by the taxi at pick-up.
  engine::Collider* collider = nullptr;
  /// Played when the passenger sets off home.
  engine::ParticleEffect* fx = nullptr;

  static void Describe(engine::FieldTable<Passenger>& t);

  /// The walk out from the porch: grows to 1.5, walks 6 units along the parent's local z from
  /// 0.1 s to 1.6 s, then turns 90° about its own up axis, stops and can be picked up. The
  /// caller has activated the passenger and placed it at the porch, as the lot's child.
  void Spawn();
  /// The walk home: detached from any parent, it turns to `porch`, stands 1 s, walks to it in
  /// world space over 1.5 s and shrinks away from 2.1 s. A null porch leaves it where it is.
  void GoHome(engine::Transform* porch);

  /// Seconds since the last wave.
  float TimeSinceWave() const { return _time; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void Timer();
  engine::Routine DelayedMove();

  engine::Transform* _transform = nullptr;
  float _wavingTime = kWavingTime;
  float _time = 0.0f;
};

}  // namespace game
