/*
 * Checks how the overlay hands a crown over to the counter: it borrows the crown, shows it large,
 * closes, and then flies it to its goal. Each test builds its own HandOver and advances the driver
 * in stretches, often stopping just before and just after an expected moment to pin it from both
 * sides. The stretches add up, since each RunFor continues where the last one ended.
 */
#include <gtest/gtest.h>

#include "MonumentFixture.h"

namespace {

using testing_town::ExpectNearVec;
using testing_town::MonumentTown;

/// The overlay fixture with the monument button's crown and the meter's crown spot at hand.
struct HandOver {
  HandOver() {
    // A frame runs before the lookups, so tests begin with a scene that has already been stepped.
    town.driver->Step();
    crown = &town.Get<engine::RectTransform>("Canvas/MonumentButton/Image/Crown");
    counter = &town.Get<engine::RectTransform>("Canvas/Meter/Crown");
  }
  glm::vec2 Scale2(const engine::RectTransform& r) const { return glm::vec2(r.GetTransform().LocalScale()); }
  bool BackActive() { return town.Object("Canvas/Overlay/Back").ActiveSelf(); }
  glm::vec2 PanelScale() { return glm::vec2(town.Scale("Canvas/Overlay/Panel")); }

  // Declared before the pointers, which lead into this town's scene and are filled in the
  // constructor body once it exists.
  MonumentTown town{testing_town::kMonumentPrices[0]};
  engine::RectTransform* crown = nullptr;
  engine::RectTransform* counter = nullptr;
};

TEST(Overlay, StartsClosedWithATransparentBackdrop) {
  HandOver h;
  EXPECT_EQ(h.PanelScale(), glm::vec2(0.0f));
  EXPECT_FALSE(h.BackActive());
  // Black at alpha 0x99, which is 153 / 255 = 0.6. BaseBack keeps this as the colour to fade to,
  // while the image itself starts at alpha 0.
  const glm::vec4 layout = glm::vec4(0, 0, 0, 0x99) / 255.0f;
  ExpectNearVec(h.town.TheOverlay().BaseBack(), layout, 1e-6f, "base");
  ExpectNearVec(h.town.Get<engine::Image>("Canvas/Overlay/Back").color, glm::vec4(0.0f), 1e-6f, "closed");
}

TEST(Overlay, TheCrownPopsUpThenFliesToTheCounterAndArrivesAfterTheOverlayHasClosed) {
  HandOver h;
  int arrivals = 0;
  const glm::vec3 before = h.crown->GetTransform().Position();
  h.town.TheOverlay().ShowOverlay(*h.crown, *h.counter, [&] { ++arrivals; });
  EXPECT_EQ(h.crown->GetTransform().Parent(), &h.town.Object("Canvas").GetTransform());
  // Applied by hand because no frame has run since the crown changed its parent.
  h.crown->Apply();
  ExpectNearVec(h.crown->GetTransform().Position(), before, 1e-3f, "the crown keeps its place when lent");
  EXPECT_TRUE(h.BackActive());

  h.town.driver->RunFor(0.3);
  ExpectNearVec(h.crown->anchoredPosition, h.town.Get<engine::RectTransform>("Canvas/Overlay/CrownPoint").anchoredPosition,
                1e-3f, "at the crown point");
  ExpectNearVec(h.Scale2(*h.crown), glm::vec2(2.0f), 1e-3f, "large");
  h.town.driver->RunFor(0.2);
  ExpectNearVec(h.town.Get<engine::Image>("Canvas/Overlay/Back").color, h.town.TheOverlay().BaseBack(), 1e-3f, "faded in");
  ExpectNearVec(h.PanelScale(), glm::vec2(1.0f), 1e-3f, "open");
  h.town.driver->RunFor(1.0);
  ExpectNearVec(h.PanelScale(), glm::vec2(1.0f), 1e-3f, "still open at 1.5 s");

  h.town.driver->RunFor(0.2);
  EXPECT_FALSE(h.BackActive()) << "closed by 1.7 s";
  EXPECT_EQ(h.PanelScale(), glm::vec2(0.0f));
  EXPECT_EQ(h.crown->GetTransform().Parent(), h.counter->GetTransform().Parent());
  EXPECT_EQ(arrivals, 0);

  // The clock reads 2.36 s after this run and 2.44 s after the next, so the arrival must fall
  // between them, about 0.7 s after the overlay closes.
  h.town.driver->RunFor(0.66);
  EXPECT_EQ(arrivals, 0);
  h.town.driver->RunFor(0.08);
  EXPECT_EQ(arrivals, 1);
  ExpectNearVec(h.crown->anchoredPosition, h.counter->anchoredPosition, 1e-3f, "on the counter point");
  ExpectNearVec(h.Scale2(*h.crown), glm::vec2(1.0f), 1e-3f, "back to size");
  // Another second shows that the action is not called again.
  h.town.driver->RunFor(1.0);
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(h.crown->GetTransform().Parent(), h.counter->GetTransform().Parent()) << "taking it back is the owner's";
}

TEST(Overlay, TheFlightBeginsWithOneMediumHapticAt1_7Seconds) {
  HandOver h;
  h.town.TheOverlay().ShowOverlay(*h.crown, *h.counter, nullptr);
  h.town.driver->RunFor(1.66);
  EXPECT_EQ(h.town.driver->Haptics().medium, 0);
  // The runs end at 1.66 s and 1.74 s, on either side of the expected 1.7 s.
  h.town.driver->RunFor(0.08);
  EXPECT_EQ(h.town.driver->Haptics().medium, 1);
  h.town.driver->RunFor(1.0);
  EXPECT_EQ(h.town.driver->Haptics().medium, 1);
}

TEST(Overlay, WithoutAnActionTheWholeSequenceStillPlays) {
  HandOver h;
  h.town.TheOverlay().ShowOverlay(*h.crown, *h.counter, nullptr);
  h.town.driver->RunFor(0.5);
  EXPECT_TRUE(h.BackActive());
  ExpectNearVec(h.PanelScale(), glm::vec2(1.0f), 1e-3f, "open");
  // Brings the clock to 2.5 s, past the landing.
  h.town.driver->RunFor(2.0);
  EXPECT_FALSE(h.BackActive());
  EXPECT_EQ(h.PanelScale(), glm::vec2(0.0f));
  ExpectNearVec(h.crown->anchoredPosition, h.counter->anchoredPosition, 1e-3f, "landed");
}

TEST(Overlay, ShinesTurnFiveDegreesASecondInOppositeDirectionsWhileClosed) {
  HandOver h;
  const engine::Transform& first = h.town.Object("Canvas/Overlay/Panel/Shine0").GetTransform();
  const engine::Transform& second = h.town.Object("Canvas/Overlay/Panel/Shine1").GetTransform();
  const float z0 = first.LocalEulerAngles().z;
  h.town.driver->RunFor(2.0);
  EXPECT_EQ(h.PanelScale(), glm::vec2(0.0f));
  // 2 s at 5 degrees a second make 10 degrees; the tolerance of 0.11 equals 0.022 s of turning.
  EXPECT_NEAR(first.LocalEulerAngles().z - z0, 10.0f, 0.11f);
  // Euler angles are read back between 0 and 360, so a turn the other way shows as the remainder:
  // 10 on one shine goes with 350 on the other.
  EXPECT_NEAR(second.LocalEulerAngles().z, 360.0f - (first.LocalEulerAngles().z), 1e-2f);
}

}  // namespace
