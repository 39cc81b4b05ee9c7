#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TownFixture.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Graphic.h"
#include "game/core/LastSeen.h"
#include "game/core/SaveTransfer.h"
#include "game/core/UIManager.h"
#include "game/progress/AwayController.h"
#include "game/progress/AwayEarnings.h"
#include "game/ui/AwayPanel.h"
#include "game/ui/SettingsPanel.h"
#include "platform/headless/SetClock.h"

namespace {

using testing_town::TownFixture;

constexpr double kT0 = 1798761600.0;  // 2027-01-01 00:00 UTC
constexpr double kRate = 2.0;         // money a second the tests' towns earn left alone
constexpr double kStarEvery = 600.0;  // and a star every ten minutes
constexpr double kHour = 3600.0;
constexpr const char* kPanel = "Canvas/AwayPanel/Panel";
constexpr const char* kCollect = "Canvas/AwayPanel/Panel/Card/Collect";

game::AwayController::Earned Linear(const engine::Scene&, double seconds) { return {kRate * seconds, seconds / kStarEvery}; }

/// The shipped town over `records`, with a headless wall clock at `now` that follows the frames,
/// priced at `kRate` a second and a star every `kStarEvery` (the loop's tests test the loop, not
/// the model), optionally with
/// another share of the earnings.
struct AwayTown {
  explicit AwayTown(engine::MemoryStore::Records records, double now, std::optional<double> share = std::nullopt)
      : clock(now), town(std::move(records)) {
    // The loop's tests pay the stars at the money's share (the shipped balance pays a small
    // share of the stars).
    auto balance = std::make_unique<game::Settings>(town.Balance());
    balance->awayShare = share.value_or(balance->awayShare);
    balance->awayStarShare = share.value_or(1.0);
    game::Settings::Use(town.scene, std::move(balance));
    town.driver.FollowClock(&clock);
    game::AwayController::UsePricing(town.scene, Linear);
    town.Begin();
    town.driver.Step();  // the controller's first frame: the time away is priced
  }
  game::AwayController& Away() { return *game::AwayController::Instance(town.scene); }
  bool PanelOpen() { return town.Object(kPanel).ActiveInHierarchy(); }
  std::string PanelText(const char* child) {
    return town.Get<engine::Label>(std::string("Canvas/AwayPanel/Panel/Card/") + child).Text();
  }
  std::optional<game::LastSeen> Record() { return game::LastSeen::Read(town.store); }

  platform::SetClock clock;  // first: the town's shutdown still reads it
  TownFixture town;
};

engine::MemoryStore::Records WithRecord(const std::string& text) {
  return {{std::string(game::LastSeen::kKey), text}};
}

std::string Seen(double seen, double owed = 0.0, double owedFor = 0.0, std::int32_t stars = 0) {
  return game::LastSeen{seen, owed, owedFor, stars}.Text();
}

TEST(Away, TheClockCases) {
  struct Case {
    const char* name;
    std::optional<std::string> record;  // nothing: a save from before the record
    double now;
    double owed;          // money waiting after the start
    double owedFor;       // the time it stands for
    int stars;            // stars waiting
    const char* shown;    // the panel's time, or null for no panel
    std::optional<double> share = std::nullopt;
  };
  const double cap = 8 * kHour;
  const std::vector<Case> cases = {
      {"normal", Seen(kT0), kT0 + 2 * kHour + 15 * 60, kRate * 8100, 8100, 13, "2 h 15 min"},
      {"a share of it", Seen(kT0), kT0 + kHour, 0.25 * kRate * kHour, kHour, 1, "1 h", 0.25},
      {"clock set back", Seen(kT0), kT0 - kHour, 0, 0, 0, nullptr},
      {"set forward past the cap", Seen(kT0), kT0 + 30 * kHour, kRate * cap, cap, 48, "8 h"},
      {"exactly the cap", Seen(kT0), kT0 + cap, kRate * cap, cap, 48, "8 h"},
      {"zero", Seen(kT0), kT0, 0, 0, 0, nullptr},
      {"under a minute", Seen(kT0), kT0 + 59, 0, 0, 0, nullptr},
      {"a minute", Seen(kT0), kT0 + 60, kRate * 60, 60, 0, "1 min"},
      {"no record (an old save)", std::nullopt, kT0, 0, 0, 0, nullptr},
      {"not a record", std::string("{\"seen\":"), kT0, 0, 0, 0, nullptr},
      {"NaN stored", std::string("{\"seen\":NaN,\"owed\":0.0,\"owedFor\":0.0}"), kT0, 0, 0, 0, nullptr},
      {"null for a number", std::string("{\"seen\":null,\"owed\":0.0,\"owedFor\":0.0}"), kT0, 0, 0, 0, nullptr},
      {"huge seen", std::string("{\"seen\":1e308,\"owed\":0.0,\"owedFor\":0.0}"), kT0, 0, 0, 0, nullptr},
      {"past a double", std::string("{\"seen\":1e999,\"owed\":0.0,\"owedFor\":0.0}"), kT0, 0, 0, 0, nullptr},
      {"far in the past", std::string("{\"seen\":-1e300,\"owed\":0.0,\"owedFor\":0.0}"), kT0, 0, 0, 0, nullptr},
      {"huge owed", std::string("{\"seen\":1798761600.0,\"owed\":1e305,\"owedFor\":0.0}"), kT0 + kHour, 0, 0, 0, nullptr},
      {"stars past an int", std::string("{\"seen\":1798761600.0,\"owed\":1.0,\"owedFor\":60.0,\"owedStars\":3000000000}"),
       kT0 + kHour, 0, 0, 0, nullptr},
      {"owed from a kill before the collect", Seen(kT0, 500, kHour, 4), kT0 + 30, 500, kHour, 4, "1 h"},
      {"owed, then away more", Seen(kT0, 500, kHour, 4), kT0 + kHour, 500 + kRate * kHour, 2 * kHour, 10, "2 h"},
      {"owed time adds up to the cap only", Seen(kT0, 500, 7 * kHour), kT0 + 3 * kHour, 500 + kRate * kHour, cap, 6, "8 h"},
      {"owed, clock set back", Seen(kT0, 500, kHour), kT0 - kHour, 500, kHour, 0, "1 h"},
      {"a record from before stars were owed", std::string("{\"seen\":1798761600.0,\"owed\":0.0,\"owedFor\":0.0}"),
       kT0 + kHour, kRate * kHour, kHour, 6, "1 h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwayTown t(c.record ? WithRecord(*c.record) : engine::MemoryStore::Records{}, c.now, c.share);
    const double money = t.town.Game().Money();
    const std::optional<game::AwayController::Waiting> owed = t.Away().Owed();
    EXPECT_NEAR(owed ? owed->money : 0.0, c.owed, 1e-6);
    EXPECT_NEAR(owed ? owed->seconds : 0.0, c.owedFor, 1e-6);
    EXPECT_EQ(owed ? owed->stars : 0, c.stars);
    EXPECT_EQ(t.PanelOpen(), c.shown != nullptr);
    if (c.shown != nullptr) {
      EXPECT_EQ(t.PanelText("Time"), c.shown);
      EXPECT_EQ(t.PanelText("Money/Text"), game::UIManager::ConvertDouble(c.owed));
      EXPECT_EQ(t.town.Object("Canvas/AwayPanel/Panel/Card/Stars").ActiveInHierarchy(), c.stars > 0);
      if (c.stars > 0) {
        EXPECT_EQ(t.PanelText("Stars"), "+ " + std::to_string(c.stars) + (c.stars == 1 ? " star" : " stars"));
      }
    }
    // Whatever the case, the record now starts from the clock's time at the start, and carries
    // what is owed; nothing was paid yet.
    const std::optional<game::LastSeen> record = t.Record();
    ASSERT_TRUE(record.has_value());
    EXPECT_NEAR(record->seen, c.now, 0.05);
    EXPECT_NEAR(record->owed, c.owed, 1e-6);
    EXPECT_EQ(t.town.store.Committed().count(std::string(game::LastSeen::kKey)), 1u) << "committed with the frame";
    EXPECT_DOUBLE_EQ(t.town.Game().Money(), money);
    EXPECT_EQ(record->owedStars, c.stars);
  }
}

TEST(Away, DurationsReadAsThePlayerSaysThem) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "0 s"}, {45.9, "45 s"}, {60, "1 min"}, {12 * 60 + 59, "12 min"}, {3600, "1 h"},
      {2 * 3600 + 15 * 60, "2 h 15 min"}, {8 * 3600, "8 h"}, {26 * 3600, "1 d 2 h"}, {48 * 3600 + 59, "2 d"},
      {std::nan(""), "0 s"}, {-5, "0 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(game::AwayController::DurationText(seconds), text) << seconds;
}

TEST(Away, CollectPaysOnceInTheFramesCommitAndThePanelBlocksTheTownUntilThen) {
  AwayTown t(WithRecord(Seen(kT0)), kT0 + 3 * kHour);
  const double before = t.town.Game().Money();
  const std::int32_t starsBefore = t.town.Game().Stars();
  ASSERT_TRUE(t.PanelOpen());
  // The town under the shade: no boost, no taps on its colliders.
  EXPECT_FALSE(engine::PhysicsWorld::Of(t.town.scene).TapsEnabled());
  t.town.driver.Down({120.0f, 380.0f});
  t.town.driver.RunFor(0.5);
  EXPECT_FALSE(t.town.Game().IsForced()) << "no boost under the shade";
  t.town.driver.Up({120.0f, 380.0f});
  t.town.driver.Step();
  EXPECT_TRUE(t.PanelOpen()) << "the shade does not close it";
  // The settings gear is under the shade too.
  t.town.TapElement("Canvas/Settings/Gear");
  EXPECT_FALSE(t.town.Get<game::SettingsPanel>("Canvas/Settings").IsOpen());

  // Time on screen with the panel open moves `seen` on and keeps what is owed.
  t.town.driver.RunFor(12.0);
  EXPECT_GT(t.Record()->seen, kT0 + 3 * kHour + 10.0);
  EXPECT_NEAR(t.Record()->owed, kRate * 3 * kHour, 1e-6);

  t.town.TapElement(kCollect);
  t.town.driver.Step();
  EXPECT_FALSE(t.PanelOpen());
  EXPECT_TRUE(engine::PhysicsWorld::Of(t.town.scene).TapsEnabled());
  EXPECT_DOUBLE_EQ(t.town.Game().Money(), before + kRate * 3 * kHour);
  EXPECT_EQ(t.town.driver.Audio().Count("coin") > 0, true);
  // Both in the store's committed state: the money and the cleared record.
  const engine::MemoryStore::Records& committed = t.town.store.Committed();
  const std::optional<game::GameData> data = game::GameData::Parse(committed.at("GameData"));
  ASSERT_TRUE(data.has_value());
  EXPECT_DOUBLE_EQ(data->money, before + kRate * 3 * kHour);
  EXPECT_EQ(data->stars, starsBefore + 18);
  const std::optional<game::LastSeen> record = game::LastSeen::Parse(committed.at(std::string(game::LastSeen::kKey)));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->owed, 0.0);
  EXPECT_EQ(record->owedStars, 0);
  EXPECT_EQ(t.Away().Collect(), 0.0) << "nothing to collect twice";
}

/// A kill at any frame boundary: the committed records at that moment start the town again
/// (the clock where it stood, so no more time away), and what is then collected plus what was
/// already paid is the time away once.
TEST(Away, AKillAtAnyFramePaysTheTimeAwayOnceOrNotYet) {
  const double owed = kRate * 5 * kHour;
  AwayTown t(WithRecord(Seen(kT0)), kT0 + 5 * kHour);
  const double base = t.town.Game().Money();
  std::vector<std::pair<engine::MemoryStore::Records, double>> snapshots;  // records, clock
  auto snap = [&] { snapshots.emplace_back(t.town.store.Committed(), t.clock.NowUtc()); };
  snap();
  for (int i = 0; i < 5; ++i) {
    t.town.driver.Step();
    snap();
  }
  // A resume while the panel is pending: away 2 h more adds to what waits.
  t.town.driver.Away(2 * kHour);
  snap();
  ASSERT_NEAR(t.Away().Owed()->money, owed + kRate * 2 * kHour, 1e-6);
  t.town.TapElement(kCollect);
  snap();
  for (int i = 0; i < 3; ++i) {
    t.town.driver.Step();
    snap();
  }
  const double total = owed + kRate * 2 * kHour;
  EXPECT_DOUBLE_EQ(t.town.Game().Money(), base + total);
  for (std::size_t k = 0; k < snapshots.size(); ++k) {
    SCOPED_TRACE("killed at snapshot " + std::to_string(k));
    AwayTown again(snapshots[k].first, snapshots[k].second);
    const double paidBefore = again.town.Game().Money() - base;
    const double collected = again.Away().Collect();
    const double paid = paidBefore + collected;
    // Once: the whole of it (collected before the kill, or waiting after it), or, before the
    // resume's record reached the store, the first stretch still waiting and the second not yet.
    const bool once = std::abs(paid - total) < 1e-6;
    const bool firstOnly = std::abs(paid - owed) < 1e-6 && k < 6;
    EXPECT_TRUE(once || firstOnly) << "paid " << paid << " of " << total;
    EXPECT_DOUBLE_EQ(again.town.Game().Money(), base + paid);
  }
}

TEST(Away, ACodeTakenBeforeACollectAndImportedAfterPaysNothingAgain) {
  AwayTown t(WithRecord(Seen(kT0)), kT0 + 4 * kHour);
  const std::string code = game::EncodeSave(t.town.store);
  EXPECT_EQ(code.find("LastSeen"), std::string::npos);
  t.town.TapElement(kCollect);
  t.town.driver.Step();
  const double collectedMoney = t.town.Game().Money();
  t.town.scene.Shutdown();

  // The code imported into this device's store, and the town started from it an hour on.
  engine::MemoryStore store(t.town.store.Committed());
  const game::DecodedSave decoded = game::DecodeSave(code);
  ASSERT_TRUE(decoded.records.has_value()) << decoded.error;
  game::ReplaceSave(store, *decoded.records);
  const std::optional<game::LastSeen> kept = game::LastSeen::Read(store);
  ASSERT_TRUE(kept.has_value()) << "the import keeps the device's record";
  EXPECT_EQ(kept->owed, 0.0);
  AwayTown imported(store.Committed(), t.clock.NowUtc() + 30);
  EXPECT_FALSE(imported.Away().Owed().has_value()) << "the time collected is not paid again";
  EXPECT_LT(imported.town.Game().Money(), collectedMoney) << "the town is the code's, from before the collect";
}

TEST(Away, ComingBackFromAPauseOpensThePanelAndGoingAwayRecordsTheTime) {
  AwayTown t(WithRecord(Seen(kT0)), kT0 + 10);
  ASSERT_FALSE(t.PanelOpen());
  t.town.driver.RunFor(3.0);
  // Going away writes `seen` before the pause's commit.
  t.town.scene.SetPaused(true);
  const double left = t.clock.NowUtc();
  EXPECT_NEAR(game::LastSeen::Parse(t.town.store.Committed().at(std::string(game::LastSeen::kKey))).value().seen,
              kT0 + 10.0, 1.0)
      << "not yet committed before the driver's commit";
  t.town.store.CommitAndSync();
  EXPECT_DOUBLE_EQ(game::LastSeen::Parse(t.town.store.Committed().at(std::string(game::LastSeen::kKey))).value().seen, left);
  t.clock.Advance(90 * 60);
  t.town.scene.SetPaused(false);
  t.town.driver.Step();
  EXPECT_TRUE(t.PanelOpen());
  EXPECT_EQ(t.PanelText("Time"), "1 h 30 min");
  // The settings panel, if open, makes way.
  t.town.TapElement(kCollect);
  t.town.TapElement("Canvas/Settings/Gear");
  ASSERT_TRUE(t.town.Get<game::SettingsPanel>("Canvas/Settings").IsOpen());
  t.town.driver.Away(kHour);
  t.town.driver.Step();
  EXPECT_TRUE(t.PanelOpen());
  EXPECT_FALSE(t.town.Get<game::SettingsPanel>("Canvas/Settings").IsOpen());
}

TEST(Away, WithoutAClockNothingIsReadWrittenOrPaid) {
  TownFixture town(WithRecord(Seen(kT0)));
  game::AwayController::UsePricing(town.scene, Linear);
  town.Begin();
  town.driver.RunFor(30.0);
  town.driver.Away(kHour);
  town.driver.Step();
  EXPECT_FALSE(town.Object(kPanel).ActiveInHierarchy());
  town.scene.Shutdown();
  EXPECT_EQ(town.store.Committed().at(std::string(game::LastSeen::kKey)), Seen(kT0));
}

}  // namespace

namespace {

// Without a pricing of its own the town is priced by the model, as it stands after its load.
TEST(Away, TheModelPricesTheTownAsItWasLoaded) {
  engine::MemoryStore::Records records = WithRecord(Seen(kT0));
  records["GameData"] = R"({"money":1000.0,"stars":0,"centralObjectLevel":0,"segmentsLevels":[2,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0]})";
  records["Lawnmower"] = R"({"position":0.0,"level":5})";
  platform::SetClock clock(kT0 + 3 * kHour);
  TownFixture town(records);
  town.driver.FollowClock(&clock);
  town.Begin();
  town.driver.Step();
  const std::optional<game::AwayController::Waiting> owed = game::AwayController::Instance(town.scene)->Owed();
  ASSERT_TRUE(owed.has_value()) << "a town with a lawnmower earns while away";
  const double share = town.Balance().awayShare;
  EXPECT_DOUBLE_EQ(owed->money, game::UnattendedEarnings(town.scene, 3 * kHour) * share);
  const double starShare = town.Balance().awayStarShare;
  EXPECT_EQ(owed->stars, static_cast<int>(std::floor(game::UnattendedStars(town.scene, 3 * kHour) * starShare)));
  EXPECT_GT(owed->money, 0.0);
  EXPECT_TRUE(town.Object(kPanel).ActiveInHierarchy());
}

}  // namespace
