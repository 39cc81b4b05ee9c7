#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class AudioSource;
class Image;
class RectTransform;
}  // namespace engine

namespace game {

/// A hand on the interface canvas. In creative mode it stands in for the player's finger: it
/// follows the pointer, shows `handDown` while the pointer is down and `handUp` otherwise, and
/// plays its tap sound on a press unless the sound is still playing. In normal mode it takes
/// itself off the screen at its first frame tick.
class GamePlayHand : public engine::Component {
 public:
  bool isCreative = false;
  /// Sprite names.
  std::string handUp;
  std::string handDown;

  static void Describe(engine::FieldTable<GamePlayHand>& t);

  void ChangeHand(bool isHandDown);
  /// Places the hand under the pointer, in the canvas's root rectangle.
  void MoveHands();

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::RectTransform* HandRect() const;

  engine::RectTransform* _transform = nullptr;
  /// The first image on this object or its children.
  engine::Image* _hand = nullptr;
  /// The tap sound, on this object; may be absent.
  engine::AudioSource* _audio = nullptr;
};

}  // namespace game
