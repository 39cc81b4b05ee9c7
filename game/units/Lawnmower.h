#pragma once

#include <string_view>

#include <glm/vec3.hpp>

#include "engine/scene/FieldTable.h"
#include "game/units/Unit.h"

namespace engine {
class Collider;
class ParticleEffect;
}  // namespace engine

namespace game {

/// The first unit the player buys: it drives across the lots and earns one income each time it
/// leaves the trigger of a bought lot (tag "Segment"). The grass effect plays while it is over
/// bought lots and stops when it enters any other trigger; leaving a trigger never changes it.
class Lawnmower : public Unit {
 public:
  /// The grass effect; taken to be playing when the mower starts (the scene plays it on awake).
  engine::ParticleEffect* graceFX = nullptr;
  /// The mower part of the model, target of `Bounce`.
  engine::Transform* mower = nullptr;

  /// Base fields, then `graceFX` and `mower`; `Bounce` is an operation the scene may call by
  /// name (nothing in the game does).
  static void Describe(engine::FieldTable<Lawnmower>& t);

  std::string_view KindName() const override { return "Lawnmower"; }

  /// Whether the grass effect is taken to be playing.
  bool IsFXEnabled() const { return _isFXEnabled; }

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  /// The mower swells by 0.15 on every axis and back, for ever.
  void Bounce();

  bool _isFXEnabled = true;
  glm::vec3 _initScale{1.0f};
};

}  // namespace game
