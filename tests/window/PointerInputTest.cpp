/*
 * Feeds hand-made SDL mouse and finger events to the pointer translation and compares what comes
 * out. Expect runs a list of steps through one PointerInput, so a step's result depends on the
 * presses and releases before it. Positions come out in drawable pixels from the bottom left,
 * whichever device they came from. One pointer is followed at a time, and the duplicates that SDL
 * makes between mouse and touch must yield nothing.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/PointerInput.h"

namespace {

using Kind = engine::PointerEvent::Kind;

// Motion and button data are different members of SDL's event union, so the type decides which one
// is filled. Coordinates are window points from the top left.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, with y growing downwards.
SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID finger = 7, SDL_TouchID touch = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

struct Step {
  SDL_Event event;
  // Empty when the event must produce no pointer event.
  std::optional<engine::PointerEvent> expected;
  const char* what;
};

/// A window of 270x480 points drawn at 540x960 pixels (high DPI).
void Expect(const std::vector<Step>& steps) {
  platform::sdl::PointerInput input;
  for (const Step& s : steps) {
    // Points are doubled here and y is turned over: the mouse at (100, 80) becomes (200, 960 -
    // 160) = (200, 800). A finger at (0.25, 0.75) becomes (0.25 * 540, 960 - 720) = (135, 240).
    const auto got = input.Translate(s.event, {270, 480}, {540, 960});
    // A mismatch ends the list, since later steps build on the state this one leaves.
    ASSERT_EQ(got.has_value(), s.expected.has_value()) << s.what;
    if (!got) continue;
    EXPECT_EQ(got->kind, s.expected->kind) << s.what;
    EXPECT_FLOAT_EQ(got->position.x, s.expected->position.x) << s.what;
    EXPECT_FLOAT_EQ(got->position.y, s.expected->position.y) << s.what;
  }
}

TEST(PointerInput, MouseIsTheFingerInPixelsFromTheBottomLeft) {
  Expect({
      {Mouse(SDL_MOUSEMOTION, 10, 10), std::nullopt, "moving without a button is no touch"},
      {Mouse(SDL_MOUSEBUTTONDOWN, 100, 80), engine::PointerEvent{Kind::Down, {200, 800}}, "down"},
      {Mouse(SDL_MOUSEMOTION, 110, 90), engine::PointerEvent{Kind::Move, {220, 780}}, "drag"},
      {Mouse(SDL_MOUSEBUTTONDOWN, 110, 90, 0, SDL_BUTTON_RIGHT), std::nullopt, "other buttons"},
      {Mouse(SDL_MOUSEBUTTONUP, 120, 480), engine::PointerEvent{Kind::Up, {240, 0}}, "up at the bottom edge"},
      {Mouse(SDL_MOUSEBUTTONUP, 120, 480), std::nullopt, "a second up"},
  });
}

// The finger that goes down first owns the pointer until it lifts. Other fingers and the real
// mouse are ignored meanwhile, and SDL's copies are known by their SDL_TOUCH_MOUSEID.
TEST(PointerInput, TouchIsTheFirstFingerAndArrivesOnce) {
  Expect({
      {Finger(SDL_FINGERDOWN, 0.25f, 0.75f), engine::PointerEvent{Kind::Down, {135, 240}}, "first finger down"},
      {Mouse(SDL_MOUSEBUTTONDOWN, 67, 360, SDL_TOUCH_MOUSEID), std::nullopt, "the mouse click SDL makes of it"},
      {Finger(SDL_FINGERDOWN, 0.9f, 0.1f, 8), std::nullopt, "a second finger"},
      {Finger(SDL_FINGERMOTION, 0.9f, 0.2f, 8), std::nullopt, "the second finger moving"},
      {Finger(SDL_FINGERMOTION, 0.5f, 0.5f), engine::PointerEvent{Kind::Move, {270, 480}}, "first finger moving"},
      {Mouse(SDL_MOUSEMOTION, 135, 240, SDL_TOUCH_MOUSEID), std::nullopt, "its synthesised motion"},
      {Mouse(SDL_MOUSEBUTTONDOWN, 10, 10), std::nullopt, "the real mouse while a finger is down"},
      {Finger(SDL_FINGERUP, 0.9f, 0.2f, 8), std::nullopt, "the second finger lifting"},
      {Finger(SDL_FINGERUP, 0.5f, 0.5f), engine::PointerEvent{Kind::Up, {270, 480}}, "first finger up"},
      {Mouse(SDL_MOUSEBUTTONUP, 135, 240, SDL_TOUCH_MOUSEID), std::nullopt, "its synthesised release"},
  });
}

// The reverse case: SDL marks touches it makes from the mouse with SDL_MOUSE_TOUCHID.
TEST(PointerInput, TouchesMadeFromTheMouseAreDropped) {
  Expect({
      {Mouse(SDL_MOUSEBUTTONDOWN, 0, 0), engine::PointerEvent{Kind::Down, {0, 960}}, "mouse down at the top-left"},
      {Finger(SDL_FINGERDOWN, 0.0f, 0.0f, 1, SDL_MOUSE_TOUCHID), std::nullopt, "the touch SDL makes of it"},
      {Mouse(SDL_MOUSEBUTTONUP, 0, 0), engine::PointerEvent{Kind::Up, {0, 960}}, "mouse up"},
      {Finger(SDL_FINGERUP, 0.0f, 0.0f, 1, SDL_MOUSE_TOUCHID), std::nullopt, "and of its release"},
  });
}

TEST(PointerInput, ReleaseLiftsAHeldPointerWhereItIs) {
  platform::sdl::PointerInput input;
  // With nothing held there is nothing to lift.
  EXPECT_FALSE(input.Release().has_value());
  ASSERT_TRUE(input.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50), {270, 480}, {540, 960}).has_value());
  EXPECT_TRUE(input.Held());
  const auto up = input.Release();
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->kind, Kind::Up);
  // Release takes no position and uses the last known one: (50, 50) gives (100, 960 - 100).
  EXPECT_EQ(up->position, glm::vec2(100, 860));
  EXPECT_FALSE(input.Held());
  EXPECT_FALSE(input.Translate(Mouse(SDL_MOUSEBUTTONUP, 50, 50), {270, 480}, {540, 960}).has_value())
      << "the real release that follows is no second up";
}

}  // namespace
