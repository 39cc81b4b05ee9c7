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
VanShare LargestVanShare(const RunResult& r, double windowSeconds);

/// "m:ss" below an hour, "h:mm:ss" above; "—" for a time below 0.
std::string Clock(double seconds);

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
