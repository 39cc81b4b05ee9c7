/*
 * Checks the planning of visits, the targets for towns and the report and plots drawn from a run.
 * Most tests feed the checks with RunResults put together by hand: Visiting makes a run of short
 * visits and Active one of uninterrupted play, and StateOf picks the verdict to compare. The last
 * two tests play real simulations from the game's assets, one by visits and one across two towns
 * with a cheaper balance written to a temporary file.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/town-sim/Report.h"
#include "apps/town-sim/Sim.h"

namespace {

using sim::RunResult;
using sim::TargetResult;
using State = TargetResult::State;

// Run times are in seconds counted from midnight of day 1, so 8 * kHour is 8:00 on the first day.
constexpr double kHour = 3600.0, kDay = 24 * kHour;

// Returns the state of the first target whose name starts with `prefix`. A missing target is
// recorded as a failure, so a case that expects Open cannot pass on the value returned at the end.
State StateOf(const RunResult& r, const std::string& prefix) {
  for (const TargetResult& t : sim::CheckTownTargets(r)) {
    if (t.name.rfind(prefix, 0) == 0) return t.state;
  }
  ADD_FAILURE() << "no target " << prefix;
  return State::Open;
}

TEST(VisitSchedule, ThreeVisitsADayNearTheirTimesNeverOverlappingTheNightTheLongestGap) {
  const sim::VisitSchedule schedule;
  const auto visits = sim::VisitTimes(schedule, 14.0, 7);
  // Three visits on each of 14 days.
  ASSERT_EQ(visits.size(), 42u);
  // Each starts at the extreme that the first measured gap replaces.
  double longestDayGap = 0.0, shortestNight = 1e9;
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const auto [start, length] = visits[i];
    EXPECT_EQ(length, schedule.length);
    // Visit 7, for example, is on the third day (7 / 3 = 2) at the second time (7 % 3 = 1).
    const double planned = static_cast<double>(i / 3) * kDay + schedule.times[i % 3];
    EXPECT_LE(std::abs(start - planned), schedule.jitter) << "visit " << i;
    EXPECT_EQ(sim::DayOf(start), static_cast<int>(i / 3) + 1);
    if (i == 0) continue;
    // Measured from the end of one visit to the start of the next. Before the first visit of a day
    // (i % 3 == 0) this is the night, otherwise a gap within the day.
    const double gap = start - (visits[i - 1].first + visits[i - 1].second);
    EXPECT_GT(gap, 0.0);
    (i % 3 == 0 ? shortestNight : longestDayGap) = i % 3 == 0 ? std::min(shortestNight, gap) : std::max(longestDayGap, gap);
  }
  // Compares the extremes, so even the shortest night is longer than the longest gap by day.
  EXPECT_GT(shortestNight, longestDayGap);
  // Seeded: the same seed draws the same days, another seed others.
  EXPECT_EQ(sim::VisitTimes(schedule, 14.0, 7), visits);
  // Guards against a schedule that ignores its seed.
  EXPECT_NE(sim::VisitTimes(schedule, 14.0, 8), visits);
  // A short run keeps only the visits that end inside it.
  EXPECT_EQ(sim::VisitTimes(schedule, 0.6, 7).size(), 2u);
}

/// A visiting run of `days` with a visit per entry of `purchases` (three a day) and the given
/// foundings (run seconds of towns 2, 3, ...).
RunResult Visiting(double days, const std::vector<int>& purchases, const std::vector<double>& foundings = {}) {
  RunResult r;
  r.config.strategy = sim::Strategy::Visiting;
  r.config.towns = 10;
  r.config.seconds = days * kDay;
  // The run is taken as played to its full length, which decides whether a target not reached is
  // missed or still open.
  r.gameSeconds = r.config.seconds;
  for (std::size_t i = 0; i < purchases.size(); ++i) {
    sim::Visit v;
    // Visits fall at 8:00, 13:00 and 18:00. Entry 4 is the second visit of day 2: one day plus 13
    // hours.
    v.start = static_cast<double>(i / 3) * kDay + (8.0 + 5.0 * static_cast<double>(i % 3)) * kHour;
    v.length = 300.0;
    v.purchases = purchases[i];
    r.visits.push_back(v);
  }
  // Town 1 is founded at the first visit; a `complete` of -1 means not complete yet.
  r.towns.push_back({1, 8 * kHour, -1.0});
  for (double t : foundings) {
    // Founding a town completes the one before it at the same moment, so the records join without
    // gaps and only the last town stays open.
    r.towns.back().complete = t;
    r.towns.push_back({static_cast<int>(r.towns.size()) + 1, t, -1.0});
  }
  return r;
}

/// An active run whose towns took these hours, one after another.
RunResult Active(const std::vector<double>& hours, int towns, double seconds = 48 * kHour) {
  RunResult r;
  r.config.strategy = sim::Strategy::Cheapest;
  r.config.towns = towns;
  r.config.seconds = seconds;
  double t = 0.0;
  for (std::size_t i = 0; i < hours.size(); ++i) {
    // Hours of 3.0 and 2.25 give town 1 from 0 to 3 h and town 2 from 3 h to 5.25 h, both
    // complete.
    r.towns.push_back({static_cast<int>(i) + 1, t, t + hours[i] * kHour});
    t += hours[i] * kHour;
  }
  // The game ends with its last town, usually well before config.seconds.
  r.gameSeconds = t;
  return r;
}

TEST(TownTargets, EachIsMetMissedOrOpenByWhatTheRunReached) {
  const std::vector<int> busy(42, 3);
  std::vector<int> oneEmpty = busy;
  // Entry 20 is the third visit of day 7, as 20 / 3 = 6.
  oneEmpty[20] = 0;
  // Foundings of towns 2 to 5: 2 days and 20 hours falls on day 3, 9 days and 8 hours on day 10.
  const std::vector<double> good{2 * kDay + 20 * kHour, 4 * kDay, 6 * kDay, 9 * kDay + 8 * kHour};
  // The percentages in the names compare a town's hours with those of the town before it: 2.25 /
  // 3.0 is 75 % and is met, while 2.7 / 3.0 (90 %) and 1.5 / 3.0 (50 %) are both missed, one for
  // being too slow and one for being too quick. A target is Open when the run was too short to
  // decide it.
  struct Case {
    const char* what;
    RunResult run;
    const char* target;
    State expected;
  } cases[] = {
      {"something every visit for 14 days", Visiting(14, busy, good), "something to buy", State::Met},
      {"an empty visit on day 7", Visiting(14, oneEmpty, good), "something to buy", State::Missed},
      {"three days cannot judge fourteen", Visiting(3, std::vector<int>(9, 2)), "something to buy", State::Open},
      {"town 2 on day 3", Visiting(14, busy, good), "town 2", State::Met},
      {"town 2 on day 1", Visiting(14, busy, {10 * kHour}), "town 2", State::Missed},
      {"town 2 not yet after 3 days", Visiting(3, std::vector<int>(9, 2)), "town 2", State::Open},
      {"town 2 not founded in 5 days", Visiting(5, std::vector<int>(15, 2)), "town 2", State::Missed},
      {"town 5 on day 10", Visiting(14, busy, good), "town 5", State::Met},
      {"town 5 on day 6", Visiting(14, busy, {1.5 * kDay, 3 * kDay, 4 * kDay, 5.5 * kDay}), "town 5", State::Missed},
      {"town 5 not yet after 14 days", Visiting(14, busy, {2 * kDay}), "town 5", State::Open},
      {"towns at 75 %", Active({3.0, 2.25, 1.7, 1.3, 1.0}, 5), "each town takes", State::Met},
      {"", Active({3.0, 2.25, 1.7, 1.3, 1.0}, 5), "no town takes under", State::Met},
      {"a town at 90 %", Active({3.0, 2.7, 2.0}, 3), "each town takes", State::Missed},
      {"a town at 50 %", Active({3.0, 1.5}, 2), "each town takes", State::Missed},
      {"a town under an hour", Active({3.0, 2.0, 1.5, 1.1, 0.9}, 5), "no town takes under", State::Missed},
      {"the last town still playing", Active({3.0, 2.2}, 3, 48 * kHour), "each town takes", State::Open},
  };
  for (Case& c : cases) {
    // Active can only make finished towns, so the unfinished one is added here, chosen by the
    // wording of the case: town 3 founded at the end of the run and played for an hour.
    if (std::string(c.what).find("still playing") != std::string::npos) {
      c.run.towns.push_back({3, c.run.gameSeconds, -1.0});
      c.run.gameSeconds += kHour;
    }
    EXPECT_EQ(StateOf(c.run, c.target), c.expected) << c.what << ": " << c.target;
  }
  EXPECT_TRUE(sim::CheckTownTargets(Active({3.0}, 1)).empty()) << "a run of the first town has none";
}

TEST(TownTargets, TheLongestStretchOfVisitsWithNothingBought) {
  const sim::NothingStretch none = sim::LongestNothingStretch(Visiting(2, {1, 2, 3, 1, 1, 1}));
  EXPECT_EQ(none.visits, 0);
  // The empty visits are entry 1, entries 3 and 4, and entry 6. The longest stretch is therefore
  // two visits, starting at entry 3, the 8:00 visit of day 2.
  const sim::NothingStretch two = sim::LongestNothingStretch(Visiting(3, {4, 0, 1, 0, 0, 2, 0, 3, 1}));
  EXPECT_EQ(two.visits, 2);
  EXPECT_EQ(two.first, 3u);
  const std::string md = sim::DaysReport({Visiting(3, {4, 0, 1, 0, 0, 2, 0, 3, 1})});
  EXPECT_NE(md.find("nothing to buy: 2 visits, from day 2, 8:00"), std::string::npos) << md;
  // The row of day 2 lists its three visits' purchases in order.
  EXPECT_NE(md.find("| 2 | 1 | 0, 0, 2 |"), std::string::npos) << md;
  EXPECT_EQ(sim::DaysReport({Active({3.0}, 1)}), "") << "a first-town report gains nothing";
}

TEST(TownTargets, DaysPlotsAreSvgWithALinePerVisitingRun) {
  // One run of each kind, so a single line in a plot shows that the active run was left out.
  std::vector<RunResult> runs = {Visiting(3, {4, 0, 1, 0, 0, 2, 0, 3, 1}), Active({3.0, 2.2}, 2)};
  // Runs made by hand carry no samples, and the money plot needs some to draw. The values lie far
  // apart, from hundreds to billions.
  runs[0].samples = {{8 * kHour, 420.0}, {2 * kDay, 2.5e9}};
  for (const std::string& svg : {sim::DaysMoneyPlot(runs), sim::VisitPurchasesPlot(runs), sim::TownTimesPlot(runs)}) {
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    std::size_t lines = 0;
    // Searches on from one character past each match, so each polyline is counted once.
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
  }
  EXPECT_NE(sim::DaysMoneyPlot(runs).find("day 3"), std::string::npos);
}

/// A short visiting game on the real town: its visits and what the report makes of them.
TEST(VisitingGame, TwoDaysOfVisitsPlayOnlyTheVisitsAndReportThem) {
  // Two days of three visits on the real assets: long enough for nights as well as gaps by day,
  // short enough for a test.
  sim::RunConfig c;
  c.strategy = sim::Strategy::Visiting;
  c.seconds = 2 * kDay;
  c.towns = 5;
  c.assetDir = TOWN_ASSET_DIR;
  const RunResult r = sim::Simulate(c);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.visits.size(), 6u);
  int bought = 0;
  for (std::size_t i = 0; i < r.visits.size(); ++i) {
    const sim::Visit& v = r.visits[i];
    EXPECT_EQ(v.length, 300.0);
    if (i > 0) {
      // Time away runs from the end of the last visit to the start of this one, hence the 300
      // seconds of its length taken off. The tolerance leaves room for the simulation's time
      // steps.
      EXPECT_NEAR(v.away, v.start - r.visits[i - 1].start - 300.0, 0.05) << "visit " << i;
    }
    // From the second visit on the game was away for hours: it pays money and stars for it.
    if (i > 0) {
      EXPECT_GT(v.collected, 0.0) << "visit " << i;
      EXPECT_GT(v.collectedStars, 0) << "visit " << i;
    }
    EXPECT_GT(v.purchases, 0) << "visit " << i;
    bought += v.purchases;
  }
  EXPECT_EQ(bought, static_cast<int>(r.purchases.size())) << "nothing is bought between visits";
  // The town dates from the first visit and not from second 0, when nobody is playing yet.
  EXPECT_EQ(r.towns.front().founded, r.visits.front().start);
  for (const sim::Purchase& p : r.purchases) {
    const bool inVisit = std::any_of(r.visits.begin(), r.visits.end(), [&](const sim::Visit& v) {
      // The slack keeps a purchase at the very end of a visit from failing on rounding.
      return p.time >= v.start && p.time <= v.start + v.length + 1e-6;
    });
    EXPECT_TRUE(inVisit) << p.what << " at " << p.time;
  }
  const std::string md = sim::DaysReport({r});
  EXPECT_NE(md.find("| 1 | 1 | "), std::string::npos) << md;
  EXPECT_NE(md.find("| 2 | "), std::string::npos) << md;
  // A visiting run is judged by three targets; the active one in the last test has two.
  EXPECT_EQ(sim::CheckTownTargets(r).size(), 3u);
  // The report's record reads back the same.
  const RunResult back = sim::FromJson(sim::ToJson(r));
  EXPECT_EQ(back.visits.size(), r.visits.size());
  EXPECT_EQ(back.towns.size(), r.towns.size());
  // Equal text covers the values the report prints, beyond the counts compared above.
  EXPECT_EQ(sim::DaysReport({back}), md);
}

}  // namespace

namespace {

/// The shipped balance made quick: every lot, upgrade and monument level nearly free, so a town
/// is complete in minutes.
std::filesystem::path QuickBalance() {
  // Starts from the shipped settings and replaces three entries, so the rest of the balance stays
  // as the game has it.
  std::ifstream in(std::filesystem::path(TOWN_ASSET_DIR) / "Data/Settings.json");
  nlohmann::json j = nlohmann::json::parse(in);
  j["housesBuyPrices"] = std::vector<int>(16, 10);
  j["housesUpgradePrices"] = std::vector<int>(16, 20);
  j["centerObjectPrices"] = {1, 1, 1, 1, 1, 1, 1, 1, 0};
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "town-sim-quick-balance.json";
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before its path is returned. The caller removes it.
  std::ofstream(file) << j.dump();
  return file;
}

/// An active game across towns on the real town: the founding's commit and reload, and play
/// going on in the new town.
TEST(TownsGame, TheActivePlayerFoundsTheNextTownAndPlaysOnInIt) {
  sim::RunConfig c;
  c.strategy = sim::Strategy::Cheapest;
  // An upper limit: the run is expected to stop earlier, once its second town is complete.
  c.seconds = 3 * kHour;
  c.towns = 2;
  c.assetDir = TOWN_ASSET_DIR;
  c.balanceFile = QuickBalance();
  const RunResult r = sim::Simulate(c);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.towns.size(), 2u);
  const sim::TownRecord& first = r.towns[0];
  const sim::TownRecord& second = r.towns[1];
  // A negative time would mean that the town was never finished.
  ASSERT_GE(first.complete, 0.0);
  EXPECT_NEAR(second.founded, first.complete, 2.0) << "founded as soon as it was offered";
  ASSERT_GE(second.complete, 0.0) << "the second town was played to its end";
  EXPECT_NEAR(r.gameSeconds, second.complete, 0.1) << "the game ends when its last town is complete";
  // The second town starts from nothing again: its first lot is bought after the founding.
  const auto lots = std::count_if(r.purchases.begin(), r.purchases.end(), [](const sim::Purchase& p) { return p.what == "lot"; });
  // Sixteen lots in each of two towns; fewer would mean that the second town kept lots from the
  // first or was not played through.
  EXPECT_EQ(lots, 32);
  // If the second town's sixteenth lot overwrote the milestone, the time would lie after the first
  // town's completion.
  EXPECT_LE(r.TimeOf("lots 16"), first.complete) << "the milestones stay the first town's";
  EXPECT_EQ(sim::CheckTownTargets(r).size(), 2u);
  std::filesystem::remove(c.balanceFile);
}

}  // namespace
