/*
 * Tests the shared behaviour of priced buttons on a hand-built button with two child labels: label
 * text, the pop-in and bounce scale animations, and switching the clickable element on and off.
 * The animations advance only as the driver steps the scene, so each test starts one, runs some
 * frames and reads the scale from the rect's transform.
 */
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/ButtonBase.h"
#include "platform/headless/FrameDriver.h"

namespace {

/// The smallest priced button: it exposes the protected operations to the test.
class PlainButton final : public game::ButtonBase {
 public:
  using ButtonBase::Bounce;
  using ButtonBase::Init;
  using ButtonBase::ShowRect;
  // Kept apart from the fixture's set-up so that a test can act on the button while _button is
  // still unset.
  void WireButton() { _button = GetComponent<engine::Button>(); }
};

class ButtonBaseTest : public ::testing::Test {
 protected:
  // The label pointers are filled in by hand before Begin, so they are in place once the scene
  // runs.
  ButtonBaseTest() {
    auto& o = scene.CreateObject("Button");
    rect = &o.AddComponent<engine::RectTransform>();
    o.AddComponent<engine::Image>();
    o.AddComponent<engine::Button>();
    button = &o.AddComponent<PlainButton>();
    auto& price = scene.CreateObject("Price", &o);
    price.AddComponent<engine::RectTransform>();
    button->priceText = &price.AddComponent<engine::Label>();
    auto& caption = scene.CreateObject("Caption", &o);
    caption.AddComponent<engine::RectTransform>();
    button->descriptionText = &caption.AddComponent<engine::Label>();
    scene.Begin();
  }

  engine::Scene scene;
  // At 0.02 s a frame, 15 frames make 0.3 s.
  platform::FrameDriver driver{scene, 0.02f};
  engine::RectTransform* rect = nullptr;
  PlainButton* button = nullptr;
};

TEST_F(ButtonBaseTest, PriceAndDescriptionLabels) {
  struct Case {
    double price;
    const char* text;
  };
  // 2.25e6 reads 2.2M, so the second decimal does not round the first one up.
  for (const Case c : {Case{0, "0 $"}, Case{1.5e3, "1.5k $"}, Case{2.25e6, "2.2M $"}, Case{12.34, "12.3 $"}}) {
    game::ButtonBase& chained = button->SetAction(nullptr).SetPrice(c.price);
    EXPECT_EQ(&chained, button);
    EXPECT_EQ(button->priceText->Text(), c.text);
    // Only the label is shortened: 12.34 shows as 12.3 but is kept whole.
    EXPECT_EQ(button->Price(), c.price);
  }
  // A decimal comma in the description is shown as a point.
  EXPECT_EQ(&button->SetPrice(5).SetDescription("x1,5"), button);
  EXPECT_EQ(button->descriptionText->Text(), "x1.5");
}

TEST_F(ButtonBaseTest, PopInGrowsFromZeroAndCallsOnlyItsOwnCallback) {
  int first = 0, second = 0, action = 0;
  button->SetAction([&] { ++action; });
  // Starts inactive to show that ShowRect activates the object itself.
  rect->Object().SetActive(false);
  button->ShowRect(*rect, [&] { ++first; });
  EXPECT_TRUE(rect->Object().ActiveSelf());
  EXPECT_EQ(rect->GetTransform().LocalScale(), glm::vec3(0.0f));
  driver.RunFor(0.3);
  EXPECT_GT(rect->GetTransform().LocalScale().x, 0.5f);
  // A second pop-in restarts from 0; the first one's callback never runs.
  button->ShowRect(*rect, [&] { ++second; });
  EXPECT_EQ(rect->GetTransform().LocalScale(), glm::vec3(0.0f));
  // 26 frames complete the second pop-in; by then 0.82 s have passed since the first began, so a
  // callback left over from it would have fired too.
  driver.RunFor(0.52);
  EXPECT_EQ(rect->GetTransform().LocalScale(), glm::vec3(1.0f));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(action, 0) << "the pop-in calls its own callback, not the click action";
  // A null callback is allowed, and the animation still ends at full size.
  button->ShowRect(*rect, nullptr);
  driver.RunFor(0.6);
  EXPECT_EQ(rect->GetTransform().LocalScale(), glm::vec3(1.0f));
}

TEST_F(ButtonBaseTest, PopInOvershootsOnTheWay) {
  button->ShowRect(*rect, nullptr);
  float peak = 0.0f;
  // The scale is sampled after each frame because the overshoot is gone by the time the pop-in
  // settles at 1.
  for (int i = 0; i < 30; ++i) {
    driver.Step();
    peak = std::max(peak, rect->GetTransform().LocalScale().x);
  }
  EXPECT_GT(peak, 1.05f);
}

TEST_F(ButtonBaseTest, ToggleBeforeTheElementIsSetChangesNothing) {
  auto& element = *rect->GetComponent<engine::Button>();
  // Switched off first, so that a toggle wrongly reaching the element would show.
  element.SetInteractable(false);
  button->ToggleButtonState(true);
  EXPECT_FALSE(element.Interactable());
  button->WireButton();
  button->ToggleButtonState(true);
  EXPECT_TRUE(element.Interactable());
  button->ToggleButtonState(false);
  EXPECT_FALSE(element.Interactable());
}

TEST_F(ButtonBaseTest, BounceSwellsToOnePointOneAndBack) {
  button->Bounce();
  float peak = 0.0f;
  for (int i = 0; i < 15; ++i) {
    driver.Step();
    peak = std::max(peak, rect->GetTransform().LocalScale().x);
  }
  // The peak is read only at frame ends and may fall slightly beside the true top, hence the
  // tolerance; the final scale must be exactly 1.
  EXPECT_NEAR(peak, 1.1f, 0.01f);
  EXPECT_EQ(rect->GetTransform().LocalScale(), glm::vec3(1.0f));
}

}  // namespace
