#pragma once

#include <string>
#include <vector>

#include "apps/town-sim/Sim.h"

namespace sim {

/// One pacing target of one run.
struct TargetResult {
  enum class State { Met, Missed, Open };
  std::string name;
  State state = State::Open;
  /// The figure behind the verdict ("8.2 s", "52:10", "max 18 % at 12:40").
  std::string detail;
};

/// The pacing targets of the balance, judged on one run. A target the run was too short to
/// decide is `Open`; a milestone a full-length run never reached is `Missed`.
std::vector<TargetResult> CheckTargets(const RunResult& r);

/// The van's largest share of the money earned in any window of `windowSeconds` (from the
/// samples), and the end time of that window.
struct VanShare {
  double share = 0.0;
  double at = 0.0;
};
/// Only the samples up to `until` count (the first town's, in a run across towns).
VanShare LargestVanShare(const RunResult& r, double windowSeconds, double until = 1e300);

/// "m:ss" below an hour, "h:mm:ss" above; "—" for a time below 0.
std::string Clock(double seconds);
/// A moment of a run counted from midnight of its first day: "day 3, 19:42"; "—" below 0.
std::string DayClock(double seconds);
/// A length in days: "14 days", "2.5 days".
std::string Days(double seconds);

/// The targets across towns and days: for the visiting player, something bought at every
/// visit of the first 14 days and the days towns 2 and 5 are founded; for an active player
/// playing several towns, each town's time against the previous one's and none under an hour.
/// Empty for a run of the first town only.
std::vector<TargetResult> CheckTownTargets(const RunResult& r);

/// The time a town took: from its founding until it was complete; below 0 when it was not.
double TownTime(const TownRecord& t);

/// The longest run of consecutive visits at which nothing was bought: how many, and the index
/// of the first (0 visits: every visit bought something).
struct NothingStretch {
  int visits = 0;
  std::size_t first = 0;
};
NothingStretch LongestNothingStretch(const RunResult& r);

/// The days-and-towns report in Markdown: each run's towns (founded, complete, time, against
/// the previous), the visiting player's days (visits, purchases per visit, the pay for the time
/// away, money), the longest stretch of visits with nothing to buy, and the targets above.
/// Empty when no run played past its first town or visited.
std::string DaysReport(const std::vector<RunResult>& runs);

/// The visiting player's plots, over days: money in hand (log scale) and purchases per visit;
/// and the active players' time per town.
std::string DaysMoneyPlot(const std::vector<RunResult>& runs);
std::string VisitPurchasesPlot(const std::vector<RunResult>& runs);
std::string TownTimesPlot(const std::vector<RunResult>& runs);

/// The pacing report in Markdown: the milestone table (one column per run), the longest waits
/// of each run and what ended them, the targets, and the speed of the runs.
std::string MarkdownReport(const std::vector<RunResult>& runs, int longestWaits = 5);

/// The three plots as SVG documents: money, money earned per second (log scale) and purchases
/// over time, one line per run.
std::string MoneyPlot(const std::vector<RunResult>& runs);
std::string IncomePlot(const std::vector<RunResult>& runs);
std::string PurchasesPlot(const std::vector<RunResult>& runs);

/// The label of a run in tables and legends: strategy, boost share, balance, seed.
std::string RunLabel(const RunResult& r);

/// Compares a run with the same run at the game's frame time: the money (final and at every
/// sample) within `moneyTolerance` (a fraction) and every milestone within `timeTolerance`
/// seconds. Fills `report` with the largest differences.
bool Equivalent(const RunResult& reference, const RunResult& other, double moneyTolerance, double timeTolerance,
                std::string& report);

}  // namespace sim
