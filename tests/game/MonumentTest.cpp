/*
 * Checks the monument itself: which level a new or saved game starts at, which model stands for
 * it, and when the bonus and the next offer change. A purchase takes effect in two stages. The
 * level changes when the crown arrives, while the percentage and the button's price wait about 0.6
 * s more for the models to change places. A monument at level n gives the bonus of entry n - 1 and
 * offers entry n, and level 0 gives none.
 */
#include <string>

#include <gtest/gtest.h>

#include "MonumentFixture.h"

namespace {

using game::CentralObject;
using testing_town::kMonumentPercents;
using testing_town::kMonumentPrices;
using testing_town::MonumentTown;

std::string Caption(int percent) { return "+" + std::to_string(percent) + "%"; }
std::string Model(int level) { return "Models/L" + std::to_string(level); }

/// Buys the next monument level through its button and steps until the crown has arrived.
bool BuyLevel(MonumentTown& town) {
  // The level is read before the click so that the target is fixed, and success means exactly one
  // level more. Without enough stars the level does not move and this returns false after 3 s.
  const int level = town.Monument().Level();
  town.Clickable().Click();
  return town.StepUntil([&] { return town.Monument().Level() == level + 1; }, 3.0);
}

TEST(Monument, NewGameOffersTheFirstLevelWithNoBonusAndModelZeroBreathes) {
  // No record and 0 stars: the offer is already filled in although the button cannot be afforded.
  MonumentTown town;
  town.driver->Step();
  EXPECT_EQ(town.Monument().Level(), 0);
  EXPECT_EQ(CentralObject::Percent(*town.scene), 0);
  EXPECT_EQ(town.Button().Price(), kMonumentPrices[0]);
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Price"), std::to_string(kMonumentPrices[0]));
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Percent"), Caption(kMonumentPercents[0]));
  EXPECT_EQ(town.Text("Canvas/MonumentButton/PercentBG"), Caption(kMonumentPercents[0]));
  EXPECT_FALSE(town.Object("Canvas/Meter/Crown").ActiveSelf()) << "no crown before the first level";
  EXPECT_EQ(town.Monument().CurrentObject(), &town.Object("Models/L0").GetTransform());

  // Back to 1 over 0.1 s, then 1 s up to 1.05 in y and 1 s down, for ever; x and z stay.
  town.driver->RunFor(0.6);
  // About 0.5 s into the rise of 1 s, so half of the 0.05 has been gained. One frame is worth
  // about 0.001, which the tolerance covers.
  EXPECT_NEAR(town.Scale("Models/L0").y, 1.025f, 2e-3f);
  EXPECT_EQ(town.Scale("Models/L0").x, 1.0f);
  EXPECT_EQ(town.Scale("Models/L0").z, 1.0f);
  // About 1.1 s from the start is the first peak. The waits of 1 s below reach the next trough and
  // the next peak, which shows that the motion repeats.
  town.driver->RunFor(0.5);
  EXPECT_NEAR(town.Scale("Models/L0").y, 1.05f, 1e-3f);
  town.driver->RunFor(1.0);
  EXPECT_NEAR(town.Scale("Models/L0").y, 1.0f, 1e-3f);
  town.driver->RunFor(1.0);
  EXPECT_NEAR(town.Scale("Models/L0").y, 1.05f, 1e-3f);
}

TEST(Monument, AnUpgradeSavesAtOnceAndTakesEffectWhenTheNewModelHasGrownIn) {
  MonumentTown town(kMonumentPrices[0]);
  town.driver->Step();
  ASSERT_TRUE(BuyLevel(town));
  EXPECT_NE(town.SavedRecord().find(R"("centralObjectLevel":1)"), std::string::npos) << town.SavedRecord();
  EXPECT_FALSE(town.Monument().IsFull());
  // Level() is already 1 here, so code that needs the bonus in force must ask Percent and not work
  // it out from the level.
  EXPECT_EQ(CentralObject::Percent(*town.scene), 0) << "the old bonus holds while the models change";

  // By now the old model has shrunk to zero and been switched off, and the new one has taken its
  // place and is growing.
  town.driver->RunFor(0.3);
  EXPECT_FALSE(town.Object("Models/L0").ActiveSelf());
  EXPECT_EQ(town.Scale("Models/L0"), glm::vec3(0.0f));
  EXPECT_TRUE(town.Object("Models/L1").ActiveSelf());
  EXPECT_EQ(town.Monument().CurrentObject(), &town.Object("Models/L1").GetTransform());
  // 0.3 + 0.24 = 0.54 s after the arrival the old bonus and price still hold; the 0.1 s below
  // passes the 0.6 s mark.
  town.driver->RunFor(0.24);
  EXPECT_EQ(CentralObject::Percent(*town.scene), 0);
  EXPECT_EQ(town.Button().Price(), kMonumentPrices[0]);

  town.driver->RunFor(0.1);
  EXPECT_EQ(CentralObject::Percent(*town.scene), kMonumentPercents[0]);
  EXPECT_EQ(town.Button().Price(), kMonumentPrices[1]);
  EXPECT_EQ(town.Text("Canvas/MonumentButton/Percent"), Caption(kMonumentPercents[1]));
  EXPECT_EQ(town.Text("Canvas/MonumentButton/PercentBG"), Caption(kMonumentPercents[1]));
}

TEST(Monument, ALoadedLevelShowsItsCrownAndBonusAtOnceAndSwapsModelZeroForItsModel) {
  for (const int level : {0, 3}) {
    SCOPED_TRACE(level);
    MonumentTown town(0, MonumentTown::Saved(level));
    town.driver->Step();
    // Level 0 has no entry of its own, and level - 1 would read before the table. Level 3 takes
    // entry 2, which is 25.
    const int bonus = level == 0 ? 0 : kMonumentPercents[level - 1];
    EXPECT_EQ(town.Monument().Level(), level);
    EXPECT_EQ(CentralObject::Percent(*town.scene), bonus);
    EXPECT_EQ(town.Object("Canvas/Meter/Crown").ActiveSelf(), level != 0);
    if (level != 0) {
      EXPECT_EQ(town.Text("Canvas/Meter/Crown/Text"), Caption(bonus));
      EXPECT_EQ(town.Text("Canvas/Meter/Crown/TextBG"), Caption(bonus));
    }
    // The offer is one entry ahead of the bonus: level 3 gives 25 percent and offers 45 percent
    // for 12 stars.
    EXPECT_EQ(town.Button().Price(), kMonumentPrices[level]);
    EXPECT_EQ(town.Text("Canvas/MonumentButton/Percent"), Caption(kMonumentPercents[level]));

    // Just past the 0.3 s in which model 0 shrinks. At level 0 it is the right model and stays.
    town.driver->RunFor(0.32);
    EXPECT_TRUE(town.Object(Model(level).c_str()).ActiveSelf());
    if (level != 0) {
      EXPECT_FALSE(town.Object("Models/L0").ActiveSelf());
      EXPECT_EQ(town.Scale("Models/L0"), glm::vec3(0.0f)) << "model 0 shrank away";
    }
    town.driver->RunFor(0.3);
    EXPECT_EQ(town.Scale(Model(level).c_str()).x, 1.0f) << "grown in, breathing only in y";
    // A running tween on the grown model shows that the breathing has taken over from the growth.
    EXPECT_TRUE(town.scene->Tweens().IsTweening(&town.Object(Model(level).c_str())));
  }
}

TEST(Monument, LevelEightIsTheEndAndAHigherSavedLevelCountsAsIt) {
  struct Case {
    int saved;
    int level;
    bool full;
  };
  // Level 7 can still buy the last level, level 8 is full, and a saved 12 is brought down to 8.
  for (const Case c : {Case{7, 7, false}, Case{8, 8, true}, Case{12, 8, true}}) {
    SCOPED_TRACE(c.saved);
    // 1000 stars cover any price, so a button that stays hidden is hidden because the monument is
    // full.
    MonumentTown town(1000, MonumentTown::Saved(c.saved, 1000));
    town.driver->Step();
    EXPECT_EQ(town.Monument().Level(), c.level);
    EXPECT_EQ(town.Monument().IsFull(), c.full);
    EXPECT_EQ(CentralObject::Percent(*town.scene), kMonumentPercents[c.level - 1]);
    town.driver->RunFor(1.0);
    EXPECT_EQ(town.Button().IsActive(), !c.full) << "a full monument offers nothing";
    // Compares two conditions, so it also fails if the button has no size while there is still a
    // level to sell.
    EXPECT_EQ(town.Scale("Canvas/MonumentButton") == glm::vec3(0.0f), c.full);
    EXPECT_TRUE(town.Object(Model(c.level).c_str()).ActiveSelf());
    // Saving again must write the limited level, so a record that held 12 now holds 8. The comma
    // in the search text keeps a longer number that starts with 8 from matching.
    town.Game().SaveData();
    EXPECT_NE(town.SavedRecord().find(R"("centralObjectLevel":)" + std::to_string(c.level) + ","), std::string::npos)
        << town.SavedRecord();
  }
}

TEST(Monument, AShortModelListIsNeverReadPastItsEnd) {
  // With 4 models the last one, L3, stands in for level 6; with 0 there is nothing to show. Bonus
  // and price must not depend on either.
  for (const int models : {4, 0}) {
    SCOPED_TRACE(models);
    MonumentTown town(1000, MonumentTown::Saved(6, 1000), models);
    town.driver->Step();
    EXPECT_EQ(town.Monument().Level(), 6) << "the saved level stands; only its look is missing";
    EXPECT_EQ(CentralObject::Percent(*town.scene), kMonumentPercents[5]);
    town.driver->RunFor(0.7);
    if (models > 0) {
      EXPECT_EQ(town.Monument().CurrentObject(), &town.Object("Models/L3").GetTransform());
      EXPECT_TRUE(town.Object("Models/L3").ActiveSelf());
    } else {
      // An empty list gives a null current object, which callers have to expect.
      EXPECT_EQ(town.Monument().CurrentObject(), nullptr);
    }
    // Level 7 costs 30 of the 1000 stars, and the purchase must go through without a model of its
    // own.
    ASSERT_TRUE(BuyLevel(town));
    // 0.56 s is still inside the change and 0.64 s is past it, so the bonus goes from 100 to 140
    // on time even with no model to swap.
    town.driver->RunFor(0.56);
    EXPECT_EQ(CentralObject::Percent(*town.scene), kMonumentPercents[5]) << "the change keeps its 0.6 s";
    town.driver->RunFor(0.08);
    EXPECT_EQ(CentralObject::Percent(*town.scene), kMonumentPercents[6]);
    EXPECT_EQ(town.Button().Price(), kMonumentPrices[7]);
    if (models > 0) {
      // Levels 6 and 7 both fall back to L3, so the change must not leave it switched off as the
      // old model.
      EXPECT_TRUE(town.Object("Models/L3").ActiveSelf());
    }
  }
}

}  // namespace
