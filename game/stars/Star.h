#pragma once

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace game {

/// One collectable star lying in the town, cloned by a `StarsController`. A tap on its collider,
/// or 300 s without one, sends it to the stars counter, where it adds one star and is destroyed.
/// It is the player's from the throw (`GameManager::StarThrown`): a game that ends before the
/// pickup loses nothing, the next load adds it to the counter.
class Star : public engine::Component {
 public:
  static void Describe(engine::FieldTable<Star>& t);

  /// Turns the sparkle on; the spawner calls it when the star has landed.
  void StartParticle();

 protected:
  void Start() override;
  void Update() override;
  void OnTap() override;

 private:
  /// Flies to the counter point (0.5 s) while shrinking away (0.3 s after 0.2 s), then adds one
  /// star and destroys the star. A second call restarts the flight; only one star is added.
  void PickUpStar();
  /// The world point 18 units in front of the main camera at the left screen edge, at the stars
  /// counter's height; taken once, at start.
  void SetCounterPoint();
  void Timer();

  engine::Transform* _transform = nullptr;
  /// Seconds since the star was thrown.
  float _time = 0.0f;
  /// Seconds before the star collects itself.
  float _pickUpTime = 300.0f;
  glm::vec3 _worldPoint{0.0f};
  /// The sparkle, inactive until the star has landed (designer-set, may be absent).
  engine::WorldObject* _fx = nullptr;
};

}  // namespace game
