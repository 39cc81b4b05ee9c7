/*
 * Tests the pointing hand on the canvas in its two modes. In creative mode it follows the pointer,
 * swaps its picture while pressed and plays a tap sound; otherwise it removes itself from the
 * screen in its first frame. Each test loads a town interface with the hand described as JSON,
 * feeds pointer events to the driver and steps it, because a pointer change shows on the hand only
 * after a frame has run.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/Audio.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/GamePlayHand.h"
#include "TownUiFixture.h"

namespace {

using testing_town::TownUi;

/// The hand on the canvas: turned, anchored to a corner, its picture on a child scaled up, and a
/// tap sound half a second long.
std::string HandObject(bool creative) {
  // Rotation, anchors, pivot and picture scale all differ from what the creative hand should end
  // up with, so the checks after the first frame cannot pass by accident.
  return std::string(R"(
    {"name": "Hand", "layer": 5, "rotation": [0, 0, 30], "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 1], "sizeDelta": [120, 120]},
        {"type": "AudioSource", "clip": "tap", "length": 0.5},
        {"type": "GamePlayHand", "isCreative": )") +
         (creative ? "true" : "false") + R"(, "handUp": "hand_up", "handDown": "hand_down"}],
     "children": [{"name": "Picture", "layer": 5, "scale": [2, 2, 2], "components": [
        {"type": "RectTransform", "anchoredPosition": [10, 0]},
        {"type": "Image", "sprite": "hand_up", "raycastTarget": false}]}]})";
}

class Hand {
 public:
  explicit Hand(bool creative) : town("", {}, HandObject(creative)) {}

  engine::WorldObject& Object() { return town.Object("Canvas/Hand"); }
  engine::RectTransform& Rect() { return town.Get<engine::RectTransform>("Canvas/Hand"); }
  engine::WorldObject& Picture() { return town.Object("Canvas/Hand/Picture"); }
  const std::string& Sprite() { return town.Get<engine::Image>("Canvas/Hand/Picture").Sprite(); }
  int Plays() { return town.Get<engine::AudioSource>("Canvas/Hand").PlayCount(); }
  // Drops z from the world position; the result is compared directly with pointer coordinates.
  glm::vec2 ScreenPosition() { return glm::vec2(Object().GetTransform().Position()); }

  TownUi town;
};

TEST(CreativeHand, FollowsThePointerWithPressedAndReleasedPicturesAndOneSoundPerPress) {
  Hand hand(true);
  hand.town.Driver().Step();
  EXPECT_EQ(hand.Rect().anchorMin, glm::vec2(0.5f));
  EXPECT_EQ(hand.Rect().anchorMax, glm::vec2(0.5f));
  EXPECT_EQ(hand.Rect().pivot, glm::vec2(0.5f));
  // A quaternion and its negative are the same rotation, hence the absolute value. The 30 degree
  // turn from the layout would give about 0.966.
  EXPECT_NEAR(std::fabs(hand.Object().GetTransform().Rotation().w), 1.0f, 1e-6f) << "no rotation left";
  EXPECT_EQ(hand.Picture().GetTransform().LocalScale(), glm::vec3(1.0f));

  auto& driver = hand.town.Driver();
  driver.Move({100, 200});
  driver.Step();
  EXPECT_NEAR(glm::distance(hand.ScreenPosition(), glm::vec2(100, 200)), 0.0f, 1e-3f);
  EXPECT_EQ(hand.Sprite(), "hand_up");
  EXPECT_EQ(hand.Plays(), 0);

  driver.Down({150, 250});
  driver.Step();
  EXPECT_NEAR(glm::distance(hand.ScreenPosition(), glm::vec2(150, 250)), 0.0f, 1e-3f);
  EXPECT_EQ(hand.Sprite(), "hand_down") << "from the frame the press starts";
  EXPECT_EQ(hand.Plays(), 1);
  driver.Step(3);
  EXPECT_EQ(hand.Sprite(), "hand_down");
  EXPECT_EQ(hand.Plays(), 1) << "once per press, not per held frame";

  driver.Up({150, 250});
  driver.Step();
  EXPECT_EQ(hand.Sprite(), "hand_up");

  driver.Down({150, 250});  // the sound is still playing
  driver.Step();
  EXPECT_EQ(hand.Sprite(), "hand_down");
  EXPECT_EQ(hand.Plays(), 1) << "a playing sound is not restarted";

  driver.Up({150, 250});
  // Outlasts the 0.5 s sound, so the next press finds it finished and plays it again, taking the
  // count from 1 to 2.
  driver.RunFor(0.6);
  driver.Down({150, 250});
  driver.Step();
  EXPECT_EQ(hand.Plays(), 2);
}

TEST(NormalHand, IsTakenOffTheScreenAtItsFirstFrame) {
  Hand hand(false);
  hand.town.Driver().Step();
  EXPECT_FALSE(hand.Object().ActiveSelf());
  EXPECT_FALSE(engine::IsTweening(hand.Picture().GetTransform())) << "its hint motion is stopped";
  // A press and two more seconds give the hand every chance to come back or its picture to drift;
  // the picture must still be at (10, 0) from the layout.
  hand.town.Driver().Down({60, 700});
  hand.town.Driver().RunFor(2.0);
  EXPECT_FALSE(hand.Object().ActiveSelf());
  EXPECT_EQ(hand.town.Get<engine::RectTransform>("Canvas/Hand/Picture").AnchoredPosition(), glm::vec2(10, 0));
  EXPECT_EQ(hand.Plays(), 0);
}

}  // namespace
