#include <algorithm>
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

// The town's spawner throws a star every 20 s; the balance pays a share of them, whole ones,
// for the time paid for (the cap's at most), whatever the money's share.
TEST(AwayStars, AShareOfTheSpawnersStarsForTheTimePaidFor) {
  struct Case {
    double away;
    double share;
    std::int32_t stars;
  } cases[] = {
      {4 * kHour, 0.03, 21},   // 720 thrown, 21.6
      {30 * kHour, 0.03, 43},  // the cap's 8 h: 1,440 thrown
      {kHour, 1.0, 180},
      {4 * kHour, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("away " + std::to_string(c.away / kHour) + " h, a share of " + std::to_string(c.share));
    platform::SetClock clock(kT0 + c.away);
    TownFixture town(Records{{std::string(game::LastSeen::kKey), game::LastSeen{kT0, 0.0, 0.0, 0}.Text()}});
    auto balance = std::make_unique<game::Settings>(town.Balance());
    balance->awayStarShare = c.share;
    balance->awayShare = 0.5;
    game::Settings::Use(town.scene, std::move(balance));
    town.driver.FollowClock(&clock);
    game::AwayController::UsePricing(town.scene, [](const engine::Scene&, double seconds) {
      return game::AwayController::Earned{seconds, seconds / 20.0};
    });
    town.Begin();
    town.driver.Step();
    const game::AwayController& away = *game::AwayController::Instance(town.scene);
    ASSERT_TRUE(away.Owed().has_value());
    EXPECT_EQ(away.Owed()->stars, c.stars);
    EXPECT_DOUBLE_EQ(away.Owed()->money, 0.5 * std::min(c.away, 8 * kHour)) << "the money keeps its own share";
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
