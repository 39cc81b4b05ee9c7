#pragma once

#include <string_view>

#include "engine/scene/FieldTable.h"
#include "engine/tween/Tween.h"
#include "game/units/Unit.h"

namespace engine {
class Animator;
class Collider;
}  // namespace engine

namespace game {

class Segment;

/// The second unit: walks its path and stops at every post box (tag "Postbox"), turns to it and
/// plays the put-mail animation. The animation's closing event (relayed by
/// `PostmanAnimationHandler`) calls `KeepMoving`, which earns one income for the box's lot and
/// walks on. Boxes met during a stop are ignored.
class Postman : public Unit {
 public:
  /// The postman's animator, with the trigger parameter "PutMail".
  engine::Animator* animator = nullptr;
  /// The model that turns towards the box.
  engine::Transform* model = nullptr;

  /// Base fields, then `animator` and `model`.
  static void Describe(engine::FieldTable<Postman>& t);

  std::string_view KindName() const override { return "Postman"; }

  /// Finishes a stop at a post box: earns for the box's lot, turns back and walks on at the
  /// speed it had before the stop. Outside a stop there is nothing to finish and it does nothing.
  void KeepMoving();

  /// The postman stands at a post box.
  bool IsPuttingMail() const { return _isPuttingMail; }
  /// The lot of the box served last (null before the first stop).
  const Segment* ServedSegment() const { return _segment; }

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  /// Turns `model` to `localEuler` over 0.1 s, cutting off the previous turn.
  void TurnModel(const glm::vec3& localEuler);

  bool _isPuttingMail = false;
  Segment* _segment = nullptr;
  engine::TweenId _turn = 0;
};

}  // namespace game
