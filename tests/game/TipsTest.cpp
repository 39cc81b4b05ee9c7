/*
 * Checks when the two kinds of first-game tips appear and go away: the speed tip, which teaches
 * holding for a boost, and the dialog bubble shared by the star and crown tips. `Tips` builds a
 * town, with or without a saved game, and gives short access to the manager and the two interface
 * objects. The tests ask the manager for a tip, let time pass or hold a finger on the town, and
 * then read visibility, alpha or scale. The waits are chosen to fall just before or after a delay
 * or fade ends.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/camera/ScreenTools.h"
#include "game/tips/TipsManager.h"
#include "TownUiFixture.h"

namespace {

using game::TipsManager;
using testing_town::TownUi;

/// A point on the town, clear of every interface element.
constexpr glm::vec2 kOnTown{100, 600};
constexpr const char* kCrownText = "Buy monuments to upgrade neighborhood income";

class Tips {
 public:
  // With no records the town counts as a first load, which the tips need in order to show. One
  // frame is run so that tests start from a town already under way.
  explicit Tips(engine::MemoryStore::Records saved = {}) : town("", std::move(saved)) { town.Driver().Step(); }

  TipsManager& Manager() { return town.Tips(); }
  engine::WorldObject& SpeedTip() { return town.Object("Canvas/SpeedTip"); }
  float SpeedTipAlpha() { return town.Get<engine::Image>("Canvas/SpeedTip").Color().w; }
  engine::RectTransform& Bubble() { return town.Get<engine::RectTransform>("Canvas/Dialog"); }
  float BubbleScale() { return Bubble().GetTransform().LocalScale().x; }
  // Leaves the finger down when it returns, so time run afterwards still belongs to the same hold
  // until `Release` is called.
  void Hold(double seconds) {
    town.Driver().Down(kOnTown);
    town.Driver().RunFor(seconds);
  }
  void Release() {
    town.Driver().Up(kOnTown);
    town.Driver().Step();
  }

  TownUi town;
};

TEST(Tips, ARunThatStartedWithASavedGameShowsAndHidesNothing) {
  Tips tips(engine::MemoryStore::Records{
      {"GameData", R"({"money":5.0,"stars":0,"centralObjectLevel":0,"segmentsLevels":[]})"}});
  ASSERT_FALSE(TipsManager::IsFirstLoad(tips.town.Scene()));
  tips.Manager().ShowSpeedTip();
  tips.Manager().ShowDialogTip(TipsManager::Star, {0, 0, 0}, "star");
  tips.Manager().ShowDialogTip(TipsManager::Crown, {0, 0, 0}, kCrownText);
  // Seven seconds outlast both the 6 s delay and the time a tip would need to appear, so a tip
  // that was merely late would be seen.
  tips.Hold(7.0);
  EXPECT_FALSE(tips.SpeedTip().ActiveSelf());
  EXPECT_FALSE(tips.town.Dialog().ActiveSelf());
  EXPECT_EQ(tips.town.DialogText(), "");

  // A bubble the designer left showing stays, whatever is asked.
  tips.town.Dialog().SetActive(true);
  tips.Manager().HideDialogTip(TipsManager::Star);
  tips.Manager().HideDialogTip(TipsManager::Crown);
  tips.town.Driver().RunFor(1.0);
  EXPECT_TRUE(tips.town.Dialog().ActiveSelf());
  // Still at full scale. A bubble the manager had shown would rest at 0.8, and one it had hidden
  // would have shrunk within this second.
  EXPECT_EQ(tips.BubbleScale(), 1.0f);
}

TEST(Tips, SpeedTipFadesInSixSecondsAfterItIsAskedForAndCountsTheHoldFromThen) {
  Tips tips;
  tips.Manager().ShowSpeedTip();
  tips.Hold(5.9);  // already boosting: the tip still waits its 6 s
  EXPECT_FALSE(tips.SpeedTip().ActiveSelf());
  tips.town.Driver().RunFor(0.2);
  EXPECT_TRUE(tips.SpeedTip().ActiveSelf());
  EXPECT_LT(tips.SpeedTipAlpha(), 1.0f) << "fading in";
  tips.town.Driver().RunFor(0.2);
  EXPECT_EQ(tips.SpeedTipAlpha(), 1.0f);
  // Now 5.9 + 0.2 + 0.2 + 2.4 = 8.7 s after the request, or 2.7 s after the tip was due at 6 s.
  // The next 0.35 s passes the 3 s mark. Counted from the press, the hold would have been long
  // enough before the tip even showed.
  tips.town.Driver().RunFor(2.4);  // held about 2.7 s since it showed
  EXPECT_TRUE(tips.Manager().IsSpeedTipVisible());
  tips.town.Driver().RunFor(0.35);
  EXPECT_FALSE(tips.Manager().IsSpeedTipVisible());
  tips.town.Driver().RunFor(0.25);
  EXPECT_FALSE(tips.SpeedTip().ActiveSelf()) << "faded out and put away";
}

TEST(Tips, SpeedTipNeedsThreeSecondsOfUninterruptedBoost) {
  Tips tips;
  tips.Manager().ShowSpeedTip();
  tips.town.Driver().RunFor(6.5);
  ASSERT_TRUE(tips.Manager().IsSpeedTipVisible());
  tips.Hold(2.9);
  tips.Release();
  tips.Hold(2.9);
  EXPECT_TRUE(tips.Manager().IsSpeedTipVisible()) << "two holds of 2.9 s are not one of 3 s";
  EXPECT_EQ(tips.SpeedTipAlpha(), 1.0f);
  // The second hold is still going on, so this brings it from 2.9 to 3 s without a break.
  tips.town.Driver().RunFor(0.1);
  EXPECT_FALSE(tips.Manager().IsSpeedTipVisible());
  tips.town.Driver().RunFor(0.25);
  EXPECT_FALSE(tips.SpeedTip().ActiveSelf());
  EXPECT_EQ(tips.SpeedTipAlpha(), 0.0f);
}

TEST(Tips, OneBubbleServesBothKindsAndOnlyTheKindShownLastHidesIt) {
  Tips tips;
  const glm::vec3 star{3, 1.5f, 2};
  tips.Manager().ShowDialogTip(TipsManager::Star, star, "Collect stars to upgrade neighborhood income");
  EXPECT_TRUE(tips.town.Dialog().ActiveSelf());
  // The bubble is active at once but starts at scale 0 and grows to 0.8, not to 1.
  EXPECT_EQ(tips.BubbleScale(), 0.0f);
  EXPECT_EQ(tips.Bubble().AnchoredPosition(),
            game::ScreenTools::WorldToCanvasPosition(tips.town.MainCamera(), star,
                                                     tips.town.Get<engine::RectTransform>("Canvas"), true))
      << "over the star";
  tips.town.Driver().RunFor(0.3);
  EXPECT_FLOAT_EQ(tips.BubbleScale(), 0.8f);

  // The position means different things for the two kinds: a star's is a point in the world,
  // projected to the canvas, while a crown's is already on the canvas and its third number is
  // ignored.
  tips.Manager().ShowDialogTip(TipsManager::Crown, {120, -300, 7}, kCrownText);
  tips.town.Driver().RunFor(0.3);
  EXPECT_EQ(tips.Bubble().AnchoredPosition(), glm::vec2(120, -300)) << "a canvas position, as given";
  EXPECT_EQ(tips.town.DialogText(), kCrownText);
  tips.Manager().HideDialogTip(TipsManager::Star);
  tips.town.Driver().RunFor(0.5);
  EXPECT_TRUE(tips.town.Dialog().ActiveSelf()) << "a star tap leaves the monument tip";
  EXPECT_FLOAT_EQ(tips.BubbleScale(), 0.8f);

  tips.Manager().HideDialogTip(TipsManager::Crown);
  tips.town.Driver().RunFor(0.1);
  EXPECT_GT(tips.BubbleScale(), 0.0f);
  EXPECT_LT(tips.BubbleScale(), 0.8f);
  tips.town.Driver().RunFor(0.15);
  EXPECT_FALSE(tips.town.Dialog().ActiveSelf());
}

TEST(Tips, ABubbleShownWhileTheLastOneFadesOutStays) {
  Tips tips;
  tips.Manager().ShowDialogTip(TipsManager::Star, {0, 0, 0}, "star");
  tips.town.Driver().RunFor(0.3);
  tips.Manager().HideDialogTip(TipsManager::Star);
  tips.town.Driver().RunFor(0.1);
  // Comes 0.1 s into the fade-out, before it has ended. The 0.5 s that follow outlast the rest of
  // that fade, so an old fade still running would have put the new bubble away by then.
  tips.Manager().ShowDialogTip(TipsManager::Crown, {0, 0, 0}, kCrownText);
  tips.town.Driver().RunFor(0.5);
  EXPECT_TRUE(tips.town.Dialog().ActiveSelf());
  EXPECT_FLOAT_EQ(tips.BubbleScale(), 0.8f);
}

}  // namespace
