/*
 * Checks how a canvas turns sizes and offsets given in its own units into screen pixels, and how
 * hit-testing, button clicks, row layout and tweens behave on top of that. The fixture builds a
 * new scene with one canvas root for each test, and the tests hang their elements below it through
 * one shared helper. Screen expectations are therefore canvas units times the 0.5 scale, measured
 * from the screen centre unless a test moves the anchors. The tests that press or tween start the
 * scene first and then advance it through a frame driver.
 */
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::RectTransform;

/// A 1080×1920 reference canvas on a 540×960 screen: half a pixel per canvas unit.
class CanvasTest : public ::testing::Test {
 protected:
  // The screen size is set before the canvas exists, and the root gets its RectTransform before
  // its Canvas. A test that needs another screen size overwrites it later.
  CanvasTest() {
    scene.GetScreen() = {540.0f, 960.0f};
    auto& root = scene.CreateObject("Canvas");
    root.SetLayer(engine::Layers::Interface);
    root.AddComponent<RectTransform>();
    canvas = &root.AddComponent<engine::Canvas>();
  }

  // Size and position are in canvas units, and a null parent means the canvas root. The anchors
  // and pivot keep their defaults. The image is what makes an element hittable here, so pass false
  // for pure containers or when another graphic is to be added.
  RectTransform& Element(const std::string& name, engine::WorldObject* parent, glm::vec2 size, glm::vec2 pos,
                         bool image = true) {
    auto& o = scene.CreateObject(name, parent ? parent : &canvas->Object());
    o.SetLayer(engine::Layers::Interface);
    auto& r = o.AddComponent<RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = pos;
    if (image) o.AddComponent<engine::Image>();
    return r;
  }

  engine::Scene scene;
  // Points at a component held by the scene above, so it must not be used once the scene is gone.
  engine::Canvas* canvas = nullptr;
};

TEST_F(CanvasTest, ScalesFromTheReferenceResolutionMatchingWidthAndHeight) {
  struct Case {
    float w, h, match, scale;
  };
  // Width and height each give a ratio to the reference, and the match value blends them: 0 takes
  // width alone, 1 takes height alone. For 1080x1080 that is 1080/1080 = 1 or 1080/1920 = 0.5625.
  // The last case tells the kind of blend: ratios 0.5 and 1 at match 0.5 give sqrt(0.5) = 0.7071,
  // where a plain average would give 0.75.
  for (const Case c : {Case{540, 960, 0.5f, 0.5f}, Case{1080, 1920, 0.5f, 1.0f}, Case{1080, 1080, 0.0f, 1.0f},
                       Case{1080, 1080, 1.0f, 0.5625f}, Case{540, 1920, 0.5f, 0.70710678f}}) {
    scene.GetScreen() = {c.w, c.h};
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f) << c.w << "x" << c.h << " match " << c.match;
    // The canvas is sized so that scaling it back covers the screen exactly, for example 540 /
    // 0.7071 = 763.7 units wide in the last case. No frame runs between the change and the read.
    EXPECT_NEAR(canvas->Size().x * canvas->ScaleFactor(), c.w, 1e-3f);
  }
}

TEST_F(CanvasTest, AnchorsPivotAndAnchoredPositionPlaceElementsOnScreen) {
  scene.Begin();
  // Bottom-right corner anchor, pivot at the element's own bottom-right, 20 units in from the edges.
  RectTransform& corner = Element("Corner", nullptr, {200, 100}, {-20, 20});
  corner.SetAnchors({1, 0}, {1, 0});
  corner.SetPivot({1, 0});
  EXPECT_EQ(corner.Size(), glm::vec2(200, 100));
  // Position reports the pivot in screen pixels with the origin at the bottom left, so the 20 unit
  // inset becomes 10 pixels on both axes.
  const glm::vec3 p = corner.GetTransform().Position();
  EXPECT_NEAR(p.x, 540.0f - 10.0f, 1e-3f);
  EXPECT_NEAR(p.y, 10.0f, 1e-3f);
  // A stretched child spans its parent minus the size delta.
  RectTransform& fill = Element("Fill", &corner.Object(), {-40, 0}, {0, 0});
  fill.SetAnchors({0, 0}, {1, 1});
  // With the anchors on opposite corners, sizeDelta is added to the parent's size: 200 - 40 = 160
  // wide and 100 + 0 = 100 high.
  EXPECT_EQ(fill.Size(), glm::vec2(160, 100));
  // The parent covers x from 430 to 530, and the fill leaves 10 pixels free on either side, so it
  // covers 440 to 520. The point at 510 is inside and the one at 535 is not.
  EXPECT_TRUE(fill.ContainsScreenPoint({540.0f - 20.0f - 10.0f, 30.0f}));
  EXPECT_FALSE(fill.ContainsScreenPoint({540.0f - 5.0f, 30.0f}));
}

TEST_F(CanvasTest, HitTestListsTopMostFirstWithLayersAndSkipsWhatCannotBeHit) {
  scene.Begin();
  RectTransform& back = Element("Back", nullptr, {400, 400}, {0, 0});
  RectTransform& front = Element("Front", nullptr, {100, 100}, {0, 0});
  RectTransform& label = Element("Label", &front.Object(), {100, 100}, {0, 0}, false);
  label.Object().AddComponent<engine::Label>();  // labels are not hit-testable by default
  auto& events = scene.System<engine::EventSystem>();
  const glm::vec2 centre{270, 480};

  auto hits = events.RaycastAll(centre);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].object, &front.Object());
  EXPECT_EQ(hits[1].object, &back.Object());
  EXPECT_EQ(hits[0].layer, engine::Layers::Interface);

  // Drawn later wins: moving the back panel last puts it on top.
  back.GetTransform().SetAsLastSibling();
  EXPECT_EQ(events.RaycastAll(centre)[0].object, &back.Object());

  // Two separate ways out of the hit list are combined here: the front image opts out by its flag
  // while the back panel is inactive, which leaves nothing at the centre.
  front.GetComponent<engine::Image>()->raycastTarget = false;
  back.Object().SetActive(false);
  EXPECT_TRUE(events.RaycastAll(centre).empty());
  back.Object().SetActive(true);
  // The panel is active again at this point, so only its zero scale can keep it out of the result.
  back.GetTransform().SetLocalScale(glm::vec3(0.0f));
  EXPECT_TRUE(events.RaycastAll(centre).empty()) << "a popped-out element is not hit";
  EXPECT_TRUE(events.RaycastAll({10, 10}).empty());
}

TEST_F(CanvasTest, ClickIsPressAndReleaseOnTheSameInteractableButton) {
  RectTransform& a = Element("A", nullptr, {200, 200}, {-300, 0});
  RectTransform& b = Element("B", nullptr, {200, 200}, {300, 0});
  auto& buttonA = a.Object().AddComponent<engine::Button>();
  b.Object().AddComponent<engine::Button>();
  // A label on the button: hits on the button's child still reach the button.
  RectTransform& icon = Element("Icon", &a.Object(), {50, 50}, {0, 0});
  int clicks = 0;
  buttonA.onClick.Add(engine::Delegate<void()>::Keyed(&clicks, [&] { ++clicks; }));
  scene.Begin();
  platform::FrameDriver driver(scene);
  // At scale 0.5 the buttons centre on x = 270 - 150 = 120 and 270 + 150 = 420 and are 100 pixels
  // wide, so the two press points never fall on the same button.
  const glm::vec2 onA = icon.GetTransform().Position();
  const glm::vec2 onB = b.GetTransform().Position();

  driver.Tap(onA);
  driver.Step();
  EXPECT_EQ(clicks, 1);
  driver.Down(onA);
  driver.Step();
  driver.Up(onB);  // released elsewhere
  driver.Step();
  EXPECT_EQ(clicks, 1);
  driver.Down(onA);
  driver.Up(onA);  // both in one frame
  driver.Step();
  EXPECT_EQ(clicks, 2);
  // The tint shows in EffectiveColor as soon as the flag changes, without a frame in between, and
  // goes back to plain white when the flag is restored.
  buttonA.SetInteractable(false);
  EXPECT_NE(a.GetComponent<engine::Image>()->EffectiveColor(), glm::vec4(1.0f)) << "greyed while not interactable";
  driver.Tap(onA);
  driver.Step();
  EXPECT_EQ(clicks, 2);
  buttonA.SetInteractable(true);
  EXPECT_EQ(a.GetComponent<engine::Image>()->EffectiveColor(), glm::vec4(1.0f));
}

TEST_F(CanvasTest, HorizontalLayoutSpreadsActiveChildrenBetweenThePaddings) {
  RectTransform& row = Element("Row", nullptr, {1000, 200}, {0, 0}, false);
  auto& layout = row.Object().AddComponent<engine::HorizontalLayoutGroup>();
  layout.paddingLeft = 100;
  layout.paddingRight = 100;
  RectTransform& one = Element("One", &row.Object(), {200, 100}, {0, 0});
  RectTransform& two = Element("Two", &row.Object(), {200, 100}, {0, 0});
  RectTransform& three = Element("Three", &row.Object(), {200, 100}, {0, 0});
  // An inactive child takes no slot, so the first layout divides the width by two, not three.
  three.Object().SetActive(false);
  scene.Begin();
  // Two children share 800 units: slots of 400, each child centred in its slot.
  EXPECT_NEAR(one.anchoredPosition.x, 100 + 100 + 100, 1e-3f);
  EXPECT_NEAR(two.anchoredPosition.x, 100 + 400 + 100 + 100, 1e-3f);
  three.Object().SetActive(true);
  scene.Step(0.02f);
  // Three slots of 800 / 3 = 266.667 leave 33.333 on either side of a child, so the first one
  // moves to 233.333.
  EXPECT_NEAR(one.anchoredPosition.x, 100 + 33.333f + 100, 1e-2f);
  // The setter lays the row out again at once, so no frame is stepped before the read: 15 + 61.667
  // + 100 = 176.667.
  layout.SetPadding(15, 15);
  EXPECT_NEAR(one.anchoredPosition.x, 15 + (970.0f / 3 - 200) / 2 + 100, 1e-2f);
}

TEST_F(CanvasTest, RectangleAndColourTweens) {
  RectTransform& r = Element("Moving", nullptr, {100, 100}, {0, 0});
  auto& image = *r.GetComponent<engine::Image>();
  scene.Begin();
  // Linear easing is set so that the halfway value can be predicted. The other two tweens keep
  // their default easing and are checked only at the end.
  engine::DoAnchorPosY(r, 200.0f, 0.2f).SetEase(engine::Ease::Linear);
  engine::DoSizeDelta(r, {300, 50}, 0.2f);
  engine::DoFade(image, 0.0f, 0.2f);
  platform::FrameDriver driver(scene, 0.05f);
  // Made between frames, the tweens age by the whole of the next frame.
  driver.Step(2);
  // Two frames of 0.05 s are half of the 0.2 s duration, hence half of 200.
  EXPECT_NEAR(r.anchoredPosition.y, 100.0f, 1e-3f);
  driver.Step(2);
  // Exact comparison is intended: a finished tween must land on its target, with no rounding left
  // over from the summed frame times.
  EXPECT_EQ(r.anchoredPosition.y, 200.0f);
  EXPECT_EQ(r.sizeDelta, glm::vec2(300, 50));
  EXPECT_EQ(image.color.w, 0.0f);
  EXPECT_NEAR(r.GetTransform().Position().y, 480.0f + 100.0f, 1e-3f) << "the transform follows the rectangle";
}

}  // namespace
