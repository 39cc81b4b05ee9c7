/*
 * Checks the pacing report on made-up runs, so no game has to be simulated. A helper builds a run
 * with a steady income and chosen milestones, waits and van share; tests then alter the samples or
 * milestones and pass the run to the target checks, the van share window, the comparison of two
 * runs or the plots. Each test builds its own runs, so nothing is shared between them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/town-sim/Report.h"

namespace {

using sim::RunResult;
using sim::TargetResult;
using State = TargetResult::State;

/// A run of `seconds` with the given milestones reached, waits, and an even income of 10 per
/// second of which `vanShare` came from the van.
RunResult MakeRun(double seconds, std::vector<std::pair<std::string, double>> reached, std::vector<sim::Wait> waits = {},
                  double vanShare = 0.05) {
  RunResult r;
  r.gameSeconds = seconds;
  // A time of -1 stands for a milestone that was not reached. The order matters: the equivalence
  // test picks "lots 16" by its index, 1.
  for (const char* name : {"first purchase", "lots 16", "upgrades 16", "monument 8"}) r.milestones.push_back({name, -1.0});
  for (auto& [name, time] : reached) {
    // A name that is not in the list above matches nothing and is dropped silently, so a misspelt
    // milestone stays unreached.
    for (sim::Milestone& m : r.milestones) {
      if (m.name == name) m.time = time;
    }
  }
  r.waits = std::move(waits);
  // The first sample is one interval in, not at zero. The small slack keeps rounding in the
  // repeated addition from dropping the sample at the very end.
  for (double t = sim::kSampleSeconds; t <= seconds + 1e-9; t += sim::kSampleSeconds) {
    sim::Sample s;
    s.time = t;
    s.earnedPerSecond = 10.0;
    // The van's income is part of the 10 per second, not on top of it.
    s.vanPerSecond = 10.0 * vanShare;
    r.samples.push_back(s);
  }
  return r;
}

State StateOf(const RunResult& r, const std::string& prefix) {
  for (const TargetResult& t : sim::CheckTargets(r)) {
    // `rfind` with position 0 can only match at the start, which makes this a prefix test. The
    // first target that fits is returned.
    if (t.name.rfind(prefix, 0) == 0) return t.state;
  }
  // ASSERT macros cannot be used in a function that returns a value. This records the failure and
  // carries on, so a mistyped prefix fails the test even where Open is the expected state.
  ADD_FAILURE() << "no target " << prefix;
  return State::Open;
}

constexpr double kMin = 60.0, kHour = 3600.0;

TEST(PacingTargets, EachTargetIsMetMissedOrLeftOpenByWhatTheRunReached) {
  // The monument comes 15 minutes before the last upgrade, close enough to keep pace; a later case
  // puts it 1.1 hours behind and misses.
  const RunResult full = MakeRun(4 * kHour, {{"first purchase", 2.0}, {"lots 16", 60 * kMin},
                                             {"upgrades 16", 3 * kHour}, {"monument 8", 2.75 * kHour}});
  struct Case {
    const char* what;
    RunResult run;
    const char* target;
    // Open means that the run ended too soon to tell. No lots after 30 minutes is Open, but after
    // 4 hours it is Missed. A wait of 61 seconds at 100 seconds is a miss even in a short run,
    // since nothing later can undo it, while the same wait at 31 minutes falls outside that
    // target's period.
    State expected;
  } cases[] = {
      {"a good full game", full, "first purchase", State::Met},
      {"", full, "all 16 lots", State::Met},
      {"", full, "every lot upgraded", State::Met},
      {"", full, "stars keep pace", State::Met},
      {"", full, "the van", State::Met},
      {"", full, "no wait over 60", State::Met},
      {"a slow first purchase", MakeRun(60.0, {{"first purchase", 10.5}}), "first purchase", State::Missed},
      {"lots done too early", MakeRun(kHour, {{"lots 16", 40 * kMin}}), "all 16 lots", State::Missed},
      {"lots not done yet after 30 min", MakeRun(30 * kMin, {}), "all 16 lots", State::Open},
      {"lots never done in 4 h", MakeRun(4 * kHour, {}), "all 16 lots", State::Missed},
      {"a long wait early", MakeRun(30 * kMin, {}, {{100.0, 61.0, "lot 3"}}), "no wait over 60", State::Missed},
      {"the same wait after 30 min", MakeRun(kHour, {}, {{31 * kMin, 61.0, "lot 3"}}), "no wait over 60", State::Met},
      {"a 30-minute run cannot judge the hour", MakeRun(30 * kMin, {}), "no wait over 90", State::Open},
      {"upgrades and monument too early", MakeRun(4 * kHour, {{"upgrades 16", 1.5 * kHour}, {"monument 8", 1.9 * kHour}}),
       "every lot upgraded", State::Missed},
      {"the monument an hour behind", MakeRun(4 * kHour, {{"upgrades 16", 2.2 * kHour}, {"monument 8", 3.3 * kHour}}),
       "stars keep pace", State::Missed},
      {"the van a third of income", MakeRun(kHour, {}, {}, 0.34), "the van", State::Missed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateOf(c.run, c.target), c.expected) << c.what << ": " << c.target;
  }
}

TEST(PacingTargets, TheVansShareIsTakenOverASlidingWindow) {
  // Units earn 10 per second all along; the van pays 60 per second for one sample after 20 min.
  RunResult r = MakeRun(kHour, {}, {}, 0.0);
  for (sim::Sample& s : r.samples) {
    // The sample times must land exactly on 1210 seconds for this to match; otherwise there is no
    // payout and the share below is zero. Both fields are raised because the total includes the
    // van, which leaves the units at 10.
    if (s.time == 20 * kMin + 10.0) s.earnedPerSecond += 60.0, s.vanPerSecond = 60.0;
  }
  const sim::VanShare tenMinutes = sim::LargestVanShare(r, 10 * kMin);
  // The payout is 60 per second for one 10-second sample, 600 in all, against 6000 from the units
  // in ten minutes: about 9 percent. Over the hour it is 600 of 36600, under 2 percent.
  EXPECT_NEAR(tenMinutes.share, 600.0 / (6000.0 + 600.0), 0.01);
  EXPECT_GE(tenMinutes.at, 20 * kMin + 10.0);
  // Over the whole hour the same payout is a smaller part.
  EXPECT_LT(sim::LargestVanShare(r, kHour).share, tenMinutes.share);
}

TEST(PacingTargets, EquivalenceAllowsOnePercentOfMoneyAndOneSecondPerMilestone) {
  RunResult a = MakeRun(kHour, {{"first purchase", 2.0}, {"lots 16", 50 * kMin}});
  double earned = 0.0;
  // `MakeRun` fills in only the rates, so the running total that the comparison needs is added up
  // here, before the copies are taken.
  for (sim::Sample& s : a.samples) s.earned = (earned += s.earnedPerSecond * sim::kSampleSeconds);
  RunResult close = a, late = a, poorer = a;
  close.milestones[1].time += 0.8;
  late.milestones[1].time += 1.5;
  // Two percent less money at every sample, twice what the comparison allows, with the milestones
  // left as they were.
  for (sim::Sample& s : poorer.samples) s.earned *= 0.98;
  std::string report;
  EXPECT_TRUE(sim::Equivalent(a, close, 0.01, 1.0, report)) << report;
  EXPECT_FALSE(sim::Equivalent(a, late, 0.01, 1.0, report)) << report;
  EXPECT_FALSE(sim::Equivalent(a, poorer, 0.01, 1.0, report)) << report;
}

TEST(PacingPlots, EachPlotIsOneSvgWithALinePerRun) {
  std::vector<RunResult> runs = {MakeRun(kHour, {}), MakeRun(kHour, {})};
  runs[0].config.label = "first <a>";
  runs[1].config.label = "second";
  // Only the first run buys anything, yet the purchases plot must still draw a line for the
  // second.
  runs[0].purchases = {{5.0, "lawnmower", 100.0, false}};
  for (const std::string& svg : {sim::MoneyPlot(runs), sim::IncomePlot(runs), sim::PurchasesPlot(runs)}) {
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    std::size_t lines = 0;
    // Searching again from `at + 1` moves past the match just counted; starting from `at` would
    // find it for ever.
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(svg.find("first &lt;a&gt;"), std::string::npos) << "labels are escaped";
  }
}

}  // namespace
