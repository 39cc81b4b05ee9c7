#include <string>

#include <gtest/gtest.h>

#include "TownFixture.h"
#include "game/core/GameContext.h"
#include "game/core/LastSeen.h"
#include "game/monument/CentralObject.h"
#include "game/progress/AwayController.h"
#include "platform/headless/SetClock.h"

// The stars side of a town's pace: the stars collected for time away, and the monument's star
// prices in a later town.

namespace {

using testing_town::TownFixture;
using Records = engine::MemoryStore::Records;

constexpr double kT0 = 1798761600.0;  // 2027-01-01 00:00 UTC
constexpr double kHour = 3600.0;

TEST(AwayStars, WholeStarsPerHourPaidForComeWithTheMoneyInTheCollectsCommit) {
  struct Case {
    double away;
    double perHour;
    std::int32_t stars;
  } cases[] = {
      {4 * kHour, 5.5, 22},
      {30 * kHour, 5.5, 44},        // the cap's 8 h, no more
      {kHour + 1800.0, 5.5, 8},     // 8.25 stars: whole ones only
      {4 * kHour, 0.0, 0},          // none in the balance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("away " + std::to_string(c.away / kHour) + " h at " + std::to_string(c.perHour) + " an hour");
    platform::SetClock clock(kT0 + c.away);
    TownFixture town(Records{{std::string(game::LastSeen::kKey), game::LastSeen{kT0, 0.0, 0.0}.Text()}});
    auto balance = std::make_unique<game::Settings>(town.Balance());
    balance->awayStarsPerHour = c.perHour;
    game::Settings::Use(town.scene, std::move(balance));
    town.driver.FollowClock(&clock);
    game::AwayController::UsePricing(town.scene, [](const engine::Scene&, double seconds) { return seconds; });
    town.Begin();
    town.driver.Step();
    game::AwayController& away = *game::AwayController::Instance(town.scene);
    ASSERT_TRUE(away.Owed().has_value());
    EXPECT_EQ(away.Owed()->stars, c.stars);
    const std::int32_t before = town.Game().Stars();
    const std::string recordBefore = town.store.Committed().at("GameData");
    EXPECT_GT(away.Collect(), 0.0);
    town.driver.Step();
    EXPECT_EQ(town.Game().Stars(), before + c.stars);
    // Money, stars and the cleared record in one commit: a save read back now has all three.
    TownFixture after(town.store.Committed());
    after.Begin();
    after.driver.Step();
    EXPECT_EQ(after.Game().Stars(), before + c.stars);
    EXPECT_FALSE(game::LastSeen::Read(after.store)->owed > 0.0);
  }
}

TEST(TownStars, ALaterTownsMonumentAsksItsShareOfTheStars) {
  TownFixture first;
  TownFixture third(Records{{"Town", R"({"number":3})"}});
  first.Begin();
  third.Begin();
  first.driver.Step();
  third.driver.Step();
  const game::Settings& balance = first.Balance();
  EXPECT_EQ(game::CentralObject::Price(first.scene), balance.CenterObjectPrice(0)) << "the first town asks the table's";
  EXPECT_EQ(game::GameContext::TownNumber(third.scene), 3);
  EXPECT_EQ(game::CentralObject::Price(third.scene), balance.TownStarPrice(0, 3));
  EXPECT_LT(balance.TownStarPrice(0, 3), balance.CenterObjectPrice(0));
}

}  // namespace
