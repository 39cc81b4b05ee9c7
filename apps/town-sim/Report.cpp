/*
 * Turns finished simulation runs into text: checked targets, a Markdown report, SVG charts and a
 * comparison of two runs. Times are game seconds, and a negative one means "not reached", which
 * Clock, WindowTarget and Equivalent all rely on. CheckTargets judges one run from its milestones,
 * waits and samples, and MarkdownReport sets the results side by side, one column per run. The
 * plot functions only gather points, while Chart does the scaling and drawing.
 */
#include "apps/town-sim/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace sim {

namespace {

constexpr double kMinute = 60.0;
constexpr double kHour = 3600.0;

// `fmt` must hold exactly one floating-point conversion. Output beyond 63 characters is cut off.
std::string Format(const char* fmt, double v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  return text;
}

/// The longest wait that began before `until`, counting a wait still running at the end.
const Wait* LongestWaitBefore(const RunResult& r, double until) {
  const Wait* longest = nullptr;
  for (const Wait& w : r.waits) {
    // Only the start is tested against `until`, so a wait that begins at 29:59 and lasts five
    // minutes counts in full for the first 30 minutes. Of equally long waits the earliest in the
    // list is kept.
    if (w.start < until && (longest == nullptr || w.length > longest->length)) longest = &w;
  }
  return longest;
}

// One wait over the limit settles the target as missed however short the run is, but it is met
// only once the run has lasted until `until`. With `until` 1800 and `limit` 60, a 900 s run whose
// longest wait is 40 s stays open.
TargetResult WaitTarget(const RunResult& r, double until, double limit, const std::string& name) {
  TargetResult t;
    t.name = name;
  const Wait* w = LongestWaitBefore(r, until);
  const double longest = w != nullptr ? w->length : 0.0;
  t.detail = "longest " + Format("%.1f s", longest) + (w != nullptr ? " at " + Clock(w->start) : "");
  if (longest > limit) {
    t.state = TargetResult::State::Missed;
  } else {
    t.state = r.gameSeconds >= until ? TargetResult::State::Met : TargetResult::State::Open;
  }
  return t;
}

/// A milestone that must fall in [lo, hi].
TargetResult WindowTarget(const RunResult& r, double time, double lo, double hi, const std::string& name) {
  TargetResult t;
    t.name = name;
  if (time >= 0.0) {
    t.detail = Clock(time);
    t.state = time >= lo && time <= hi ? TargetResult::State::Met : TargetResult::State::Missed;
  } else {
    t.detail = "not reached in " + Clock(r.gameSeconds);
    // Unreached becomes missed only when the window has closed. For a window of 2700 to 4500 s, a
    // run of 4000 s is still open and one of 4500 s has missed.
    t.state = r.gameSeconds >= hi ? TargetResult::State::Missed : TargetResult::State::Open;
  }
  return t;
}

const char* StateMark(TargetResult::State s) {
  switch (s) {
    case TargetResult::State::Met: return "met";
    case TargetResult::State::Missed: return "**MISSED**";
    case TargetResult::State::Open: return "open";
  }
  return "?";
}

}  // namespace

// Rounds to whole seconds before splitting them, so 59.7 gives "1:00" and not "0:60". Hours appear
// only from 3600 s on: 3725 gives "1:02:05".
std::string Clock(double seconds) {
  if (seconds < 0.0) return "—";
  const long s = std::lround(seconds);
  char text[32];
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  }
  return text;
}

// A label set in the config wins. Otherwise the name is built from the strategy plus whatever
// departs from the usual balance and seed, so runs of the default setup keep short column heads.
std::string RunLabel(const RunResult& r) {
  if (!r.config.label.empty()) return r.config.label;
  std::string label = StrategyName(r.config.strategy);
  if (r.config.strategy != Strategy::Casual) label += Format(" boost %.2g", r.config.boostShare);
  if (r.config.balanceLabel != "shipped") label += " " + r.config.balanceLabel;
  if (r.config.seed != 1) label += " seed " + std::to_string(r.config.seed);
  return label;
}

// Keeps running sums over a window that slides along the samples: each step adds the newest sample
// and drops old ones from the back, so the whole run takes one pass. The time returned is the end
// of the best window.
VanShare LargestVanShare(const RunResult& r, double windowSeconds) {
  VanShare best;
  // Samples carry the rates of the interval ending at them; sum them over a sliding window.
  std::size_t first = 0;
  double earned = 0.0, van = 0.0;
  for (std::size_t i = 0; i < r.samples.size(); ++i) {
    // The first sample has no predecessor, so its interval starts at time 0.
    const double span = i == 0 ? r.samples[i].time : r.samples[i].time - r.samples[i - 1].time;
    earned += r.samples[i].earnedPerSecond * span;
    van += r.samples[i].vanPerSecond * span;
    // Drops a sample once the ones after it cover the window by themselves. With samples every 10
    // s and a 600 s window, the sample at 10 goes when the one at 610 arrives, leaving the time
    // from 10 to 610. The test on `first` keeps the newest sample in the sums.
    while (first < i && r.samples[i].time - r.samples[first].time >= windowSeconds) {
      const double s0 = first == 0 ? r.samples[0].time : r.samples[first].time - r.samples[first - 1].time;
      earned -= r.samples[first].earnedPerSecond * s0;
      van -= r.samples[first].vanPerSecond * s0;
      ++first;
    }
    // Shares count before a full window has passed too, measured over the time played so far. The
    // test for earnings avoids a division by zero.
    if (earned > 0.0 && van / earned > best.share) best = {van / earned, r.samples[i].time};
  }
  return best;
}

// Gives the same targets in the same order for every run. MarkdownReport takes the row names from
// the first run and indexes the others alike, so a target must not be added for some runs only.
std::vector<TargetResult> CheckTargets(const RunResult& r) {
  std::vector<TargetResult> out;
  out.push_back(WindowTarget(r, r.TimeOf("first purchase"), 0.0, 10.0, "first purchase ≤ 10 s"));
  out.push_back(WaitTarget(r, 30 * kMinute, 60.0, "no wait over 60 s in the first 30 min"));
  out.push_back(WaitTarget(r, kHour, 90.0, "no wait over 90 s in the first hour"));
  out.push_back(WindowTarget(r, r.TimeOf("lots 16"), 45 * kMinute, 75 * kMinute, "all 16 lots bought in 45–75 min"));
  {
    const double up = r.TimeOf("upgrades 16"), mon = r.TimeOf("monument 8");
    // The pair is complete at the later of the two times, and -1 marks it as not reached while
    // either is missing.
    const double both = up >= 0.0 && mon >= 0.0 ? std::max(up, mon) : -1.0;
    TargetResult t = WindowTarget(r, both, 2 * kHour, 4 * kHour, "every lot upgraded and monument 8 in 2–4 h");
    if (both >= 0.0) t.detail = "upgrades " + Clock(up) + ", monument " + Clock(mon);
    out.push_back(t);
  }
  {
    const VanShare v = LargestVanShare(r, 10 * kMinute);
    TargetResult t;
    t.name = "the van under a quarter of income (any 10 min)";
    t.detail = "max " + Format("%.0f %%", v.share * 100.0) + " at " + Clock(v.at);
    // Judged on whatever has been played, so this target is never open. A share of exactly 25 % is
    // a miss.
    t.state = v.share < 0.25 ? TargetResult::State::Met : TargetResult::State::Missed;
    out.push_back(t);
  }
  {
    // Stars keep pace when the monument fills up along with the town, not long before or after
    // its last lot upgrade.
    const double up = r.TimeOf("upgrades 16"), mon = r.TimeOf("monument 8");
    TargetResult t;
    t.name = "stars keep pace: monument 8 within 45 min of the last upgrade";
    if (up >= 0.0 && mon >= 0.0) {
      // The sign tells the order: upgrades done at 7200 s and the monument at 9000 s give "+30
      // min", and a minus means that the monument came first.
      t.detail = Format("%+.0f min", (mon - up) / kMinute);
      t.state = std::fabs(mon - up) <= 45 * kMinute ? TargetResult::State::Met : TargetResult::State::Missed;
    } else if (mon >= 0.0 && r.gameSeconds >= mon + 45 * kMinute) {
      t.detail = "monument 8 at " + Clock(mon) + ", lots not all upgraded 45 min later";
      t.state = TargetResult::State::Missed;
    } else if (up >= 0.0 && r.gameSeconds >= up + 45 * kMinute) {
      t.detail = "last upgrade at " + Clock(up) + ", monument 8 not reached 45 min later";
      t.state = TargetResult::State::Missed;
    } else {
      t.detail = "not reached in " + Clock(r.gameSeconds);
      t.state = r.gameSeconds >= 4 * kHour ? TargetResult::State::Missed : TargetResult::State::Open;
    }
    out.push_back(t);
  }
  return out;
}

// `longestWaits` caps the waits listed for each run; zero or less lists none of them.
std::string MarkdownReport(const std::vector<RunResult>& runs, int longestWaits) {
  std::ostringstream md;
  md << "## Milestones (game time)\n\n| milestone |";
  for (const RunResult& r : runs) md << " " << RunLabel(r) << " |";
  md << "\n|---|";
  for (std::size_t i = 0; i < runs.size(); ++i) md << "---|";
  md << "\n";
  if (!runs.empty()) {
    // Rows follow the first run's milestones and match the other runs by position, not by name, so
    // all runs should record the same milestones in the same order. A shorter list is filled with
    // dashes.
    for (std::size_t m = 0; m < runs[0].milestones.size(); ++m) {
      md << "| " << runs[0].milestones[m].name << " |";
      for (const RunResult& r : runs) md << " " << (m < r.milestones.size() ? Clock(r.milestones[m].time) : "—") << " |";
      md << "\n";
    }
    md << "| money at the end |";
    for (const RunResult& r : runs) md << " " << Format("%.4g", r.finalMoney) << " |";
    md << "\n| van's part of all income |";
    for (const RunResult& r : runs) md << " " << Format("%.2f %%", r.earned > 0 ? 100.0 * r.vanEarned / r.earned : 0.0) << " |";
    md << "\n";
  }

  md << "\n## Targets\n\n| target |";
  for (const RunResult& r : runs) md << " " << RunLabel(r) << " |";
  md << "\n|---|";
  for (std::size_t i = 0; i < runs.size(); ++i) md << "---|";
  md << "\n";
  std::vector<std::vector<TargetResult>> targets;
  for (const RunResult& r : runs) targets.push_back(CheckTargets(r));
  if (!targets.empty()) {
    for (std::size_t t = 0; t < targets[0].size(); ++t) {
      md << "| " << targets[0][t].name << " |";
      // Needs no size check, unlike the milestone rows, because CheckTargets returns equally long
      // lists.
      for (const auto& rt : targets) md << " " << StateMark(rt[t].state) << ": " << rt[t].detail << " |";
      md << "\n";
    }
  }

  md << "\n## Longest waits (nothing affordable while the player was there)\n";
  for (const RunResult& r : runs) {
    md << "\n**" << RunLabel(r) << "**\n\n";
    // Sorts a copy, since the runs are read-only here and their waits stay in recorded order.
    std::vector<Wait> waits = r.waits;
    std::sort(waits.begin(), waits.end(), [](const Wait& a, const Wait& b) { return a.length > b.length; });
    if (waits.empty()) md << "- none\n";
    for (std::size_t i = 0; i < waits.size() && static_cast<int>(i) < longestWaits; ++i) {
      md << "- " << Format("%.1f s", waits[i].length) << " from " << Clock(waits[i].start) << ", for "
         << (waits[i].waitedFor.empty() ? "(the run ended)" : waits[i].waitedFor) << "\n";
    }
  }

  md << "\n## Speed\n\n| run | game time | wall time | game s per wall s | frame time |\n|---|---|---|---|---|\n";
  for (const RunResult& r : runs) {
    md << "| " << RunLabel(r) << " | " << Clock(r.gameSeconds) << " | " << Format("%.2f s", r.wallSeconds) << " | "
       << Format("%.0f", r.wallSeconds > 0 ? r.gameSeconds / r.wallSeconds : 0.0) << " | "
       << Format("%.3g s", r.config.dt) << " |\n";
  }
  return md.str();
}

// --- plots -------------------------------------------------------------------------------------

namespace {

constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

struct Series {
  std::string name;
  std::vector<std::pair<double, double>> points;  // (seconds, value)
  // When set, the line stays level until the next point and then jumps, which suits a count.
  bool steps = false;
};

// Goes through the input once, so the ampersands it writes are not escaped again. Quotes pass
// unchanged: use it for element text, not for attribute values.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// The unit is chosen by magnitude, so negative values shorten too: -2500 gives "-2.5k".
std::string Number(double v) {
  const double a = std::fabs(v);
  if (a >= 1e6) return Format("%.3gM", v / 1e6);
  if (a >= 1e3) return Format("%.3gk", v / 1e3);
  return Format("%.3g", v);
}

/// A line chart: x in game minutes, y linear from 0 or logarithmic.
std::string Chart(const std::string& title, const std::string& yLabel, const std::vector<Series>& series, bool logY) {
  const double W = 900, H = 480, left = 80, right = 230, top = 40, bottom = 50;
  // Leaves a plot area of 590 by 390; the wide right margin holds the legend.
  const double pw = W - left - right, ph = H - top - bottom;
  // The starting values keep the axes from having zero length: x spans at least a minute, and a
  // linear y at least 1. A log axis starts inverted, so yMin stays above yMax when no positive
  // value turns up.
  double xMax = 60.0, yMin = logY ? 1e300 : 0.0, yMax = logY ? 0.0 : 1.0;
  for (const Series& s : series) {
    for (auto [x, y] : s.points) {
      xMax = std::max(xMax, x);
      if (logY && y > 0.0) yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
  }
  if (logY) {
    if (yMin > yMax) yMin = 1.0, yMax = 10.0;
    // Widens the range to whole decades, so values from 3 to 4200 get an axis from 1 to 10000. The
    // floor of 1e-3 stops a tiny value from adding many empty decades, and the top is at least one
    // decade above the bottom, which keeps the divisor in Y from being zero.
    yMin = std::pow(10.0, std::floor(std::log10(std::max(yMin, 1e-3))));
    yMax = std::pow(10.0, std::ceil(std::log10(std::max(yMax, yMin * 10.0))));
  }
  auto X = [&](double x) { return left + x / xMax * pw; };
  // SVG's y grows downwards, so the value's share of the height is taken off the bottom edge. On a
  // log axis from 1 to 10000, the value 10 lies a quarter of the way up, at 40 + 390 - 97.5 =
  // 332.5.
  auto Y = [&](double y) {
    if (logY) {
      const double v = std::log10(std::max(y, yMin));
      return top + ph - (v - std::log10(yMin)) / (std::log10(yMax) - std::log10(yMin)) * ph;
    }
    return top + ph - y / yMax * ph;
  };
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H << "\" viewBox=\"0 0 " << W
      << " " << H << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg << "<text x=\"" << left << "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" << Escape(title) << "</text>\n";
  // Axes and grid: x every 15 or 30 minutes, y at decades or fifths.
  const double xStepMin = xMax / 60.0 > 120 ? 30.0 : (xMax / 60.0 > 40 ? 15.0 : 5.0);
  for (double m = 0; m * 60.0 <= xMax + 1e-6; m += xStepMin) {
    const double x = X(m * 60.0);
    svg << "<line x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << top + ph
        << "\" stroke=\"#e4e4e4\"/>\n<text x=\"" << x << "\" y=\"" << top + ph + 18 << "\" text-anchor=\"middle\">"
        << Clock(m * 60.0) << "</text>\n";
  }
  std::vector<double> yTicks;
  if (logY) {
    // The small margin keeps the top decade when repeated multiplication has drifted just above
    // yMax.
    for (double v = yMin; v <= yMax * 1.0001; v *= 10.0) yTicks.push_back(v);
  } else {
    for (int i = 0; i <= 5; ++i) yTicks.push_back(yMax * i / 5.0);
  }
  for (double v : yTicks) {
    const double y = Y(v);
    svg << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << left + pw << "\" y2=\"" << y
        << "\" stroke=\"#e4e4e4\"/>\n<text x=\"" << left - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
        << Number(v) << "</text>\n";
  }
  svg << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << pw << "\" height=\"" << ph
      << "\" fill=\"none\" stroke=\"#555\"/>\n";
  svg << "<text x=\"" << left + pw / 2 << "\" y=\"" << H - 10 << "\" text-anchor=\"middle\">game time</text>\n";
  svg << "<text transform=\"translate(18," << top + ph / 2 << ") rotate(-90)\" text-anchor=\"middle\">"
      << Escape(yLabel) << "</text>\n";
  for (std::size_t i = 0; i < series.size(); ++i) {
    const Series& s = series[i];
    // The colours repeat from the eleventh series on.
    const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
    svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.6\" points=\"";
    double lastY = 0.0;
    bool first = true;
    for (auto [x, y] : s.points) {
      // Zero and below have no logarithm. The point is skipped, and the line joins its neighbours
      // directly.
      if (logY && y <= 0.0) continue;
      // Adds a corner at the new x and the old height, so going from (0, 0) to (60, 1) runs flat
      // to 60 and then straight up.
      if (s.steps && !first) svg << Format("%.1f", X(x)) << "," << Format("%.1f", lastY) << " ";
      lastY = Y(y);
      svg << Format("%.1f", X(x)) << "," << Format("%.1f", lastY) << " ";
      first = false;
    }
    svg << "\"/>\n";
    // Legend rows start at y = 54 and go down by 18 for each series.
    const double ly = top + 14 + 18.0 * static_cast<double>(i);
    svg << "<line x1=\"" << left + pw + 14 << "\" y1=\"" << ly - 4 << "\" x2=\"" << left + pw + 34 << "\" y2=\"" << ly - 4
        << "\" stroke=\"" << colour << "\" stroke-width=\"3\"/>\n<text x=\"" << left + pw + 40 << "\" y=\"" << ly
        << "\">" << Escape(s.name) << "</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace

std::string MoneyPlot(const std::vector<RunResult>& runs) {
  std::vector<Series> series;
  for (const RunResult& r : runs) {
    Series s;
    s.name = RunLabel(r);
    for (const Sample& p : r.samples) s.points.emplace_back(p.time, p.money);
    series.push_back(std::move(s));
  }
  return Chart("Money in hand", "money", series, false);
}

std::string IncomePlot(const std::vector<RunResult>& runs) {
  std::vector<Series> series;
  for (const RunResult& r : runs) {
    // Averaged over a minute, so single earnings do not make a comb of the line.
    Series s;
    s.name = RunLabel(r);
    // The number of samples in a minute, at least one so that the loop below advances even if
    // samples are more than a minute apart.
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(60.0 / kSampleSeconds));
    // Whole groups only: samples left over at the end are dropped, so a run shorter than one group
    // draws no line. Adding n to i avoids the unsigned wraparound that subtracting it from a
    // smaller size would cause.
    for (std::size_t i = 0; i + n <= r.samples.size(); i += n) {
      double sum = 0.0;
      for (std::size_t k = i; k < i + n; ++k) sum += r.samples[k].earnedPerSecond;
      // The plain mean weighs samples equally, which takes them to be evenly spaced. The point
      // sits at the end of its group.
      s.points.emplace_back(r.samples[i + n - 1].time, sum / static_cast<double>(n));
    }
    series.push_back(std::move(s));
  }
  return Chart("Money earned per second (one-minute average, log scale)", "money per second", series, true);
}

std::string PurchasesPlot(const std::vector<RunResult>& runs) {
  std::vector<Series> series;
  for (const RunResult& r : runs) {
    Series s;
    s.name = RunLabel(r);
    s.points = {{0.0, 0.0}};
    s.steps = true;
    int n = 0;
    // Numbers purchases in list order, so the list must be in time order for the steps to run left
    // to right.
    for (const Purchase& p : r.purchases) s.points.emplace_back(p.time, ++n);
    // Repeats the last count at the end of the run, so the line does not stop at the last
    // purchase.
    s.points.emplace_back(r.gameSeconds, n);
    series.push_back(std::move(s));
  }
  return Chart("Purchases so far (units, lots, upgrades, monument levels)", "purchases", series, false);
}

// Measures `other` against `reference`, so swapping the two can change the result.
// `moneyTolerance` is a fraction (0.01 is 1 %) and `timeTolerance` is in seconds. The report is
// written whether or not the runs agree.
bool Equivalent(const RunResult& reference, const RunResult& other, double moneyTolerance, double timeTolerance,
                std::string& report) {
  bool ok = true;
  double worstMoney = 0.0, worstMoneyAt = 0.0;
  // Money earned so far, compared at every sample from the first minute on (before it, a single
  // earning is a large fraction); and the money in hand at the end, as a part of all earned.
  for (const Sample& a : reference.samples) {
    if (a.time < 60.0) continue;
    const Sample* b = nullptr;
    for (const Sample& s : other.samples) {
      // Half a sample interval is enough to pair samples whose times differ slightly, without
      // taking a neighbour. A reference sample with no partner is left out of the comparison.
      if (std::fabs(s.time - a.time) < kSampleSeconds * 0.5) b = &s;
    }
    if (b == nullptr || a.earned <= 0.0) continue;
    const double d = std::fabs(b->earned - a.earned) / a.earned;
    if (d > worstMoney) worstMoney = d, worstMoneyAt = a.time;
  }
  const double endDiff = reference.earned > 0 ? std::fabs(other.finalMoney - reference.finalMoney) / reference.earned : 0.0;
  if (worstMoney > moneyTolerance || endDiff > moneyTolerance) ok = false;
  double worstTime = 0.0;
  std::string worstName;
  for (std::size_t i = 0; i < reference.milestones.size() && i < other.milestones.size(); ++i) {
    const double a = reference.milestones[i].time, b = other.milestones[i].time;
    // Reached in one run only is a failure whatever the tolerance. The huge time also keeps this
    // milestone's name in the report, since an ordinary difference found later cannot exceed it.
    if ((a < 0.0) != (b < 0.0)) {
      ok = false;
      worstName = reference.milestones[i].name + " (reached in one run only)";
      worstTime = 1e9;
      continue;
    }
    if (a >= 0.0 && std::fabs(a - b) > worstTime) worstTime = std::fabs(a - b), worstName = reference.milestones[i].name;
  }
  if (worstTime > timeTolerance) ok = false;
  std::ostringstream out;
  out << RunLabel(reference) << ": money earned differs by at most " << Format("%.3f %%", worstMoney * 100.0)
      << " (at " << Clock(worstMoneyAt) << "), money at the end by " << Format("%.3f %%", endDiff * 100.0)
      << " of all earned; milestones by at most " << Format("%.2f s", worstTime)
      << (worstName.empty() ? "" : " (" + worstName + ")") << (ok ? " — equivalent" : " — NOT equivalent");
  report = out.str();
  return ok;
}

}  // namespace sim
