/*
 * Turns finished runs into things to read: Markdown tables, verdicts on balance targets, SVG line
 * charts and a tolerance check between two runs. The report functions call the target checks,
 * which reduce a run's waits, samples, milestones, visits and towns to a state and a detail text.
 * The plot functions build named series of points in seconds and hand them to one shared chart
 * drawer. Nothing is kept between calls, and the results go back as values, apart from the text
 * the tolerance check writes to its output argument. A negative time means "not reached"
 * throughout, and is printed as a dash.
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
constexpr double kDay = 24 * kHour;

// `fmt` must take exactly one double, since that is all that is passed. Text beyond 63 characters
// is cut by snprintf, so keep formats short and use `%g` or a suffix for large values.
std::string Format(const char* fmt, double v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  return text;
}

/// The longest wait that began before `until`, counting a wait still running at the end.
const Wait* LongestWaitBefore(const RunResult& r, double until) {
  // Null means that no wait began in time. With equal lengths the earlier entry stays, because the
  // comparison is strict. A wait that begins just before `until` counts with its full length, even
  // the part after it.
  const Wait* longest = nullptr;
  for (const Wait& w : r.waits) {
    if (w.start < until && (longest == nullptr || w.length > longest->length)) longest = &w;
  }
  return longest;
}

// A wait over the limit settles the verdict at once, but its absence counts only when the run
// lasted until `until`. With a limit of 60 s over 30 minutes, a 20-minute run whose longest wait
// is 45 s stays open, while a wait of 61 s makes it missed.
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
  // Both ends of the window count as met, and reaching the milestone too early is a miss just like
  // reaching it too late.
  TargetResult t;
    t.name = name;
  if (time >= 0.0) {
    t.detail = Clock(time);
    t.state = time >= lo && time <= hi ? TargetResult::State::Met : TargetResult::State::Missed;
  } else {
    t.detail = "not reached in " + Clock(r.gameSeconds);
    // Without the milestone the target is lost only once the window has closed: for 45 to 75
    // minutes, a run of 70 minutes is still open and one of 75 is missed.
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
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new state is added without a mark.
  return "?";
}

}  // namespace

// Rounds to whole seconds before choosing the format, so the parts always agree: 3599.6 becomes
// 3600 and prints as "1:00:00", not as "60:00". Under an hour the hours are left out, so 75 prints
// as "1:15".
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

// A label set in the configuration wins. Otherwise the name is built from the strategy plus what
// sets the run apart: balance "shipped" and seed 1 add nothing, so two runs that differ in some
// other setting get the same label unless one is given.
std::string RunLabel(const RunResult& r) {
  if (!r.config.label.empty()) return r.config.label;
  std::string label = StrategyName(r.config.strategy);
  // These two strategies are named without their boost share.
  if (r.config.strategy != Strategy::Casual && r.config.strategy != Strategy::Visiting) {
    label += Format(" boost %.2g", r.config.boostShare);
  }
  if (r.config.balanceLabel != "shipped") label += " " + r.config.balanceLabel;
  if (r.config.seed != 1) label += " seed " + std::to_string(r.config.seed);
  return label;
}

// Finds the window with the highest van share in one pass, adding the newest sample and taking
// away the oldest ones. Samples must be in time order. The result's time is the end of that
// window.
VanShare LargestVanShare(const RunResult& r, double windowSeconds, double until) {
  VanShare best;
  // Samples carry the rates of the interval ending at them; sum them over a sliding window.
  std::size_t first = 0;
  double earned = 0.0, van = 0.0;
  for (std::size_t i = 0; i < r.samples.size() && r.samples[i].time <= until; ++i) {
    // Rates are turned back into amounts by the length of their interval. The first sample has no
    // predecessor, so its interval starts at 0.
    const double span = i == 0 ? r.samples[i].time : r.samples[i].time - r.samples[i - 1].time;
    earned += r.samples[i].earnedPerSecond * span;
    van += r.samples[i].vanPerSecond * span;
    // Takes samples out with the same span they were added with, or the sums would drift. With
    // samples every second and a window of 600 s, the sample at 601 pushes out the one at 1,
    // leaving the income from 1 to 601. `first < i` keeps the newest sample in.
    while (first < i && r.samples[i].time - r.samples[first].time >= windowSeconds) {
      const double s0 = first == 0 ? r.samples[0].time : r.samples[first].time - r.samples[first - 1].time;
      earned -= r.samples[first].earnedPerSecond * s0;
      van -= r.samples[first].vanPerSecond * s0;
      ++first;
    }
    // Nothing is divided until something was earned. The strict comparison keeps the earliest of
    // equal peaks.
    if (earned > 0.0 && van / earned > best.share) best = {van / earned, r.samples[i].time};
  }
  return best;
}

// Returns the same targets in the same order for any run, whatever its length. `MarkdownReport`
// relies on this: it takes the row names from the first run and looks up the others by position,
// so add a target unconditionally.
std::vector<TargetResult> CheckTargets(const RunResult& r) {
  std::vector<TargetResult> out;
  out.push_back(WindowTarget(r, r.TimeOf("first purchase"), 0.0, 10.0, "first purchase ≤ 10 s"));
  out.push_back(WaitTarget(r, 30 * kMinute, 60.0, "no wait over 60 s in the first 30 min"));
  out.push_back(WaitTarget(r, kHour, 90.0, "no wait over 90 s in the first hour"));
  out.push_back(WindowTarget(r, r.TimeOf("lots 16"), 45 * kMinute, 75 * kMinute, "all 16 lots bought in 45–75 min"));
  {
    const double up = r.TimeOf("upgrades 16"), mon = r.TimeOf("monument 8");
    // The target is reached when the later of the two is. While either is missing the value stays
    // -1, which `WindowTarget` reads as not reached.
    const double both = up >= 0.0 && mon >= 0.0 ? std::max(up, mon) : -1.0;
    TargetResult t = WindowTarget(r, both, 2 * kHour, 4 * kHour, "every lot upgraded and monument 8 in 2–4 h");
    // Replaces the single time with both, so the table shows which of the two held the run back.
    if (both >= 0.0) t.detail = "upgrades " + Clock(up) + ", monument " + Clock(mon);
    out.push_back(t);
  }
  {
    // The first town's: a town founded later starts its van again.
    const VanShare v = LargestVanShare(r, 10 * kMinute, r.towns.size() > 1 ? r.towns[1].founded : 1e300);
    TargetResult t;
    t.name = "the van under a quarter of income (any 10 min)";
    t.detail = "max " + Format("%.0f %%", v.share * 100.0) + " at " + Clock(v.at);
    // Exactly a quarter is already a miss. This target has no open state, so a short run is judged
    // on what it has played.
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
      // The sign tells the order: upgrades done at 2:30:00 and the monument at 3:00:00 give "+30
      // min", while a minus means the monument was first. The verdict ignores the sign.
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

// Builds the tables with a column per run, so each row walks over all runs. Header, separator and
// rows must write the same number of cells, or the Markdown table breaks.
std::string MarkdownReport(const std::vector<RunResult>& runs, int longestWaits) {
  std::ostringstream md;
  md << "## Milestones (game time)\n\n| milestone |";
  for (const RunResult& r : runs) md << " " << RunLabel(r) << " |";
  md << "\n|---|";
  for (std::size_t i = 0; i < runs.size(); ++i) md << "---|";
  md << "\n";
  if (!runs.empty()) {
    // Milestone rows follow the first run's list and are matched by position, not by name. A run
    // with a shorter list gets a dash; extra milestones of a later run are not shown.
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
  // The verdicts are worked out before the rows are written, because a row needs the same target
  // from all the runs.
  for (const RunResult& r : runs) targets.push_back(CheckTargets(r));
  if (!targets.empty()) {
    for (std::size_t t = 0; t < targets[0].size(); ++t) {
      md << "| " << targets[0][t].name << " |";
      for (const auto& rt : targets) md << " " << StateMark(rt[t].state) << ": " << rt[t].detail << " |";
      md << "\n";
    }
  }

  md << "\n## Longest waits (nothing affordable while the player was there)\n";
  for (const RunResult& r : runs) {
    md << "\n**" << RunLabel(r) << "**\n\n";
    // Sorts a copy, as the run is const and its waits stay in their own order for other readers.
    std::vector<Wait> waits = r.waits;
    std::sort(waits.begin(), waits.end(), [](const Wait& a, const Wait& b) { return a.length > b.length; });
    if (waits.empty()) md << "- none\n";
    // A limit of 0 or less lists nothing, and "none" still appears only for a run without waits.
    // An empty `waitedFor` marks a wait that no purchase ended.
    for (std::size_t i = 0; i < waits.size() && static_cast<int>(i) < longestWaits; ++i) {
      md << "- " << Format("%.1f s", waits[i].length) << " from " << Clock(waits[i].start) << ", for "
         << (waits[i].waitedFor.empty() ? "(the run ended)" : waits[i].waitedFor) << "\n";
    }
  }

  md << "\n## Speed\n\n| run | game time | wall time | game s per wall s | frame time |\n|---|---|---|---|---|\n";
  for (const RunResult& r : runs) {
    // Game seconds per wall second is printed as 0 when no wall time was measured, which avoids
    // dividing by zero.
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

// One line of a chart. The x values are seconds on both kinds of axis. With `steps` the line keeps
// its height until the next point and then jumps, instead of sloping towards it.
struct Series {
  std::string name;
  std::vector<std::pair<double, double>> points;  // (seconds, value)
  bool steps = false;
};

// Makes text fit for the inside of an SVG element. Quotes pass unchanged, so the result is not
// meant for attribute values.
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

// Shortens a value to three significant digits with a suffix: 1234567 becomes "1.23M". The size is
// judged without the sign, so negative values get the same suffix.
std::string Number(double v) {
  const double a = std::fabs(v);
  if (a >= 1e12) return Format("%.3gT", v / 1e12);
  if (a >= 1e9) return Format("%.3gB", v / 1e9);
  if (a >= 1e6) return Format("%.3gM", v / 1e6);
  if (a >= 1e3) return Format("%.3gk", v / 1e3);
  return Format("%.3g", v);
}

/// A line chart: x in game minutes, y linear from 0 or logarithmic.
/// The horizontal axis: game minutes (labelled as clock times), or days of a visiting run.
enum class XAxis { Minutes, Days };

// Works in two passes: the first finds the ranges over all series, the second draws grid, frame,
// lines and legend through the mappings `X` and `Y`. `axis` changes the smallest width, the tick
// spacing and the labels, but not the unit of the points, which stays seconds.
std::string Chart(const std::string& title, const std::string& yLabel, const std::vector<Series>& series, bool logY,
                  XAxis axis = XAxis::Minutes) {
  // The wide right margin holds the legend. The plot area left over is 590 by 390.
  const double W = 900, H = 480, left = 80, right = 230, top = 40, bottom = 50;
  const double pw = W - left - right, ph = H - top - bottom;
  // The starting values are the smallest ranges drawn, so empty or all-zero series never divide by
  // zero. For the log axis they are deliberately crossed: the first positive value replaces both.
  double xMax = axis == XAxis::Days ? kDay : 60.0, yMin = logY ? 1e300 : 0.0, yMax = logY ? 0.0 : 1.0;
  for (const Series& s : series) {
    for (auto [x, y] : s.points) {
      xMax = std::max(xMax, x);
      if (logY && y > 0.0) yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
  }
  if (logY) {
    // Still crossed means that there was no positive value, so one decade from 1 to 10 is shown.
    if (yMin > yMax) yMin = 1.0, yMax = 10.0;
    // Widens the range to whole decades, so the ticks fall on powers of ten: values from 30 to
    // 4500 give an axis from 10 to 10000. The floor of 0.001 stops tiny values from stretching it,
    // and the maximum is at least one decade higher, so `Y` never divides by zero.
    yMin = std::pow(10.0, std::floor(std::log10(std::max(yMin, 1e-3))));
    yMax = std::pow(10.0, std::ceil(std::log10(std::max(yMax, yMin * 10.0))));
  }
  auto X = [&](double x) { return left + x / xMax * pw; };
  // SVG's y grows downwards, so heights are taken off the bottom edge: on a linear axis up to 100,
  // the value 25 lands at 40 + 390 - 97.5 = 332.5. The log branch raises values to `yMin` first,
  // as zero has no logarithm.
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
  // Axes and grid: x every 15 or 30 minutes (or every day or week), y at decades or fifths.
  if (axis == XAxis::Days) {
    // Widens the spacing as the run grows so that labels do not collide: 14 days get a line every
    // 2 days, 28 days one every week.
    const double step = xMax > 21 * kDay ? 7 * kDay : (xMax > 8 * kDay ? 2 * kDay : kDay);
    // The small tolerance keeps the tick at the right edge if `xMax` is rounded slightly below it.
    for (double d = 0; d <= xMax + 1e-6; d += step) {
      const double x = X(d);
      svg << "<line x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << top + ph
          << "\" stroke=\"#e4e4e4\"/>\n<text x=\"" << x << "\" y=\"" << top + ph + 18 << "\" text-anchor=\"middle\">"
          << "day " << DayOf(d) << "</text>\n";
    }
  } else {
    const double minutes = xMax / 60.0;
    // Chosen from the whole range: 200 minutes get a line every 30, and up to 40 minutes get one
    // every 5.
    const double xStepMin =
        minutes > 480 ? 120.0 : (minutes > 240 ? 60.0 : (minutes > 120 ? 30.0 : (minutes > 40 ? 15.0 : 5.0)));
    for (double m = 0; m * 60.0 <= xMax + 1e-6; m += xStepMin) {
      const double x = X(m * 60.0);
      svg << "<line x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << top + ph
          << "\" stroke=\"#e4e4e4\"/>\n<text x=\"" << x << "\" y=\"" << top + ph + 18 << "\" text-anchor=\"middle\">"
          << Clock(m * 60.0) << "</text>\n";
    }
  }
  std::vector<double> yTicks;
  if (logY) {
    // Repeated multiplication by ten gathers rounding errors, so the limit is a little above
    // `yMax`; otherwise the top decade could lose its line.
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
  svg << "<text x=\"" << left + pw / 2 << "\" y=\"" << H - 10 << "\" text-anchor=\"middle\">"
      << (axis == XAxis::Days ? "days (the time away included)" : "game time") << "</text>\n";
  svg << "<text transform=\"translate(18," << top + ph / 2 << ") rotate(-90)\" text-anchor=\"middle\">"
      << Escape(yLabel) << "</text>\n";
  for (std::size_t i = 0; i < series.size(); ++i) {
    const Series& s = series[i];
    // Colours repeat after the tenth series, so the eleventh looks like the first.
    const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
    svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.6\" points=\"";
    double lastY = 0.0;
    bool first = true;
    for (auto [x, y] : s.points) {
      // Zero and negative values have no place on a log axis. The point is left out and the line
      // runs straight from its neighbour before to the one after.
      if (logY && y <= 0.0) continue;
      // Draws the step: a point at the new x with the old height comes before the real one. The
      // first point has no old height, hence the `first` flag.
      if (s.steps && !first) svg << Format("%.1f", X(x)) << "," << Format("%.1f", lastY) << " ";
      lastY = Y(y);
      svg << Format("%.1f", X(x)) << "," << Format("%.1f", lastY) << " ";
      first = false;
    }
    svg << "\"/>\n";
    // Legend rows are 18 units apart, in the order of the series.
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
    // The number of samples in a minute, rounded down, but at least one: samples 5 s apart would
    // give 12, and spacings over a minute are plotted one by one. Zero would keep the loop below
    // from advancing.
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(60.0 / kSampleSeconds));
    // Takes whole groups only, so a remainder shorter than a group at the end of the run is not
    // drawn.
    for (std::size_t i = 0; i + n <= r.samples.size(); i += n) {
      double sum = 0.0;
      for (std::size_t k = i; k < i + n; ++k) sum += r.samples[k].earnedPerSecond;
      // The average stands at the time of the group's last sample. The log axis leaves out a
      // minute without income.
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
    // Starts the count at zero at the beginning of the run, so the time before the first purchase
    // shows as a flat line.
    s.points = {{0.0, 0.0}};
    s.steps = true;
    int n = 0;
    // The height is the running count, so the purchases must be in time order for the line to go
    // forwards.
    for (const Purchase& p : r.purchases) s.points.emplace_back(p.time, ++n);
    // Carries the last count on to the end of the run, which makes a long stretch without
    // purchases visible.
    s.points.emplace_back(r.gameSeconds, n);
    series.push_back(std::move(s));
  }
  return Chart("Purchases so far (units, lots, upgrades, monument levels)", "purchases", series, false);
}

// Differences in money are fractions of the reference's earnings, so swapping the runs can change
// the result. Tolerances are a fraction for money (0.01 is 1 %) and seconds for milestones.
// `report` is overwritten whether the runs agree or not.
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
      // Pairs samples by time, within half a sampling interval, because the two runs need not have
      // them at the same index or the exact same moment.
      if (std::fabs(s.time - a.time) < kSampleSeconds * 0.5) b = &s;
    }
    // A sample without a partner, or one before the reference has earned anything, takes no part
    // in the comparison.
    if (b == nullptr || a.earned <= 0.0) continue;
    const double d = std::fabs(b->earned - a.earned) / a.earned;
    if (d > worstMoney) worstMoney = d, worstMoneyAt = a.time;
  }
  // Measured against all earnings, as money in hand can be near zero just after a purchase. With
  // 1000000 earned, ending on 500 or on 1500 differs by 0.1 %, not by 200 %.
  const double endDiff = reference.earned > 0 ? std::fabs(other.finalMoney - reference.finalMoney) / reference.earned : 0.0;
  if (worstMoney > moneyTolerance || endDiff > moneyTolerance) ok = false;
  double worstTime = 0.0;
  std::string worstName;
  for (std::size_t i = 0; i < reference.milestones.size() && i < other.milestones.size(); ++i) {
    const double a = reference.milestones[i].time, b = other.milestones[i].time;
    if ((a < 0.0) != (b < 0.0)) {
      ok = false;
      worstName = reference.milestones[i].name + " (reached in one run only)";
      worstTime = 1e9;
      continue;
    }
    // Milestones that neither run reached count as equal.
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

// --- days and towns ----------------------------------------------------------------------------

std::string DayClock(double seconds) {
  if (seconds < 0.0) return "—";
  const long s = std::lround(seconds);
  const long inDay = s % 86400;
  char text[48];
  std::snprintf(text, sizeof text, "day %d, %ld:%02ld", DayOf(static_cast<double>(s)), inDay / 3600, inDay / 60 % 60);
  return text;
}

std::string Days(double seconds) {
  const double d = seconds / kDay;
  return Format("%.3g", d) + (d == 1.0 ? " day" : " days");
}

// The time from founding to completion, or -1 while the town is unfinished. Callers must test the
// sign before using it in a ratio or a plot.
double TownTime(const TownRecord& t) { return t.complete >= 0.0 ? t.complete - t.founded : -1.0; }

// Finds the longest row of visits without a purchase. `first` is an index into the run's visits
// and has meaning only when `visits` is above 0. Purchases of 3, 0, 0, 1, 0 give a stretch of 2
// starting at index 1.
NothingStretch LongestNothingStretch(const RunResult& r) {
  NothingStretch best, current;
  for (std::size_t i = 0; i < r.visits.size(); ++i) {
    if (r.visits[i].purchases > 0) {
      current = {};
      continue;
    }
    if (current.visits == 0) current.first = i;
    ++current.visits;
    // Copies the stretch as it grows, so one that lasts to the final visit needs no extra step
    // after the loop. Equal lengths keep the earlier stretch.
    if (current.visits > best.visits) best = current;
  }
  return best;
}

namespace {

// Searches by the town's number rather than its position. Null means that the run has no such
// town; otherwise the pointer is into the run and lasts as long as its list.
const TownRecord* TownNumber(const RunResult& r, int n) {
  for (const TownRecord& t : r.towns) {
    if (t.number == n) return &t;
  }
  return nullptr;
}

/// A town's founding that must fall on days [firstDay, lastDay] of the run.
TargetResult FoundingDayTarget(const RunResult& r, int town, int firstDay, int lastDay, const std::string& name) {
  TargetResult t;
  t.name = name;
  const TownRecord* record = TownNumber(r, town);
  if (record != nullptr) {
    const int day = DayOf(record->founded);
    t.detail = DayClock(record->founded);
    // Founding before the first day misses the target too, not just founding after the last one.
    t.state = day >= firstDay && day <= lastDay ? TargetResult::State::Met : TargetResult::State::Missed;
  } else {
    t.detail = "not founded in " + Days(r.config.seconds);
    // Judged by the planned length of the run: for a last day of 4, a run set to 3 days stays open
    // and one set to 4 or more is missed.
    t.state = r.config.seconds >= lastDay * kDay ? TargetResult::State::Missed : TargetResult::State::Open;
  }
  return t;
}

std::string Shorter(double seconds) {
  return seconds >= kDay ? Format("%.2f days", seconds / kDay) : Clock(seconds);
}

}  // namespace

// Which targets apply depends on the run: a visiting run gets three, a run over several towns gets
// two, and other runs get an empty list. Callers must therefore not match these by position across
// runs, as is done with `CheckTargets`.
std::vector<TargetResult> CheckTownTargets(const RunResult& r) {
  std::vector<TargetResult> out;
  if (r.config.strategy == Strategy::Visiting) {
    TargetResult t;
    t.name = "something to buy at every visit of the first 14 days";
    int visits = 0, empty = 0, fewest = -1;
    double firstEmpty = -1.0, fewestAt = 0.0;
    for (const Visit& v : r.visits) {
      // Stopping here relies on the visits being in time order.
      if (v.start >= 14 * kDay) break;
      ++visits;
      // The counter goes up for each empty visit, but its old value is 0 just once, so this keeps
      // the start of the first one.
      if (v.purchases == 0 && empty++ == 0) firstEmpty = v.start;
      if (fewest < 0 || v.purchases < fewest) fewest = v.purchases, fewestAt = v.start;
    }
    if (empty > 0) {
      t.state = TargetResult::State::Missed;
      t.detail = std::to_string(empty) + " of " + std::to_string(visits) + " visits bought nothing, the first " +
                 DayClock(firstEmpty);
    } else {
      // Without an empty visit the target is met only if the run was set to cover all 14 days.
      t.state = r.config.seconds >= 14 * kDay ? TargetResult::State::Met : TargetResult::State::Open;
      t.detail = std::to_string(visits) + " visits, the fewest purchases " + std::to_string(std::max(fewest, 0)) +
                 (fewest >= 0 ? " (" + DayClock(fewestAt) + ")" : "");
    }
    out.push_back(t);
    out.push_back(FoundingDayTarget(r, 2, 2, 4, "town 2 founded on day 2–4"));
    out.push_back(FoundingDayTarget(r, 5, 8, 28, "town 5 founded in weeks 2–4"));
    return out;
  }
  if (r.config.towns <= 1) return out;
  TargetResult ratio, hour;
  ratio.name = "each town takes 60–85 % of the previous one's time";
  hour.name = "no town takes under 1 h";
  int complete = 0;
  double previous = -1.0, shortest = -1.0;
  int shortestTown = 0;
  bool ratioMissed = false;
  std::string ratios;
  for (const TownRecord& t : r.towns) {
    const double time = TownTime(t);
    // The first unfinished town ends the comparison, so `complete` is also the number of finished
    // towns in front of it.
    if (time < 0.0) break;
    ++complete;
    if (shortest < 0.0 || time < shortest) shortest = time, shortestTown = t.number;
    // The first town has nothing to be compared with. Towns of 100, 70 and 63 minutes give 70 %
    // and 90 %, and the second of these misses the target.
    if (previous > 0.0) {
      const double q = time / previous;
      ratios += (ratios.empty() ? "" : ", ") + Format("%.0f %%", q * 100.0);
      if (q < 0.60 || q > 0.85) ratioMissed = true;
    }
    previous = time;
  }
  const bool allPlayed = complete >= r.config.towns;
  ratio.detail = complete >= 2 ? ratios : "fewer than two towns complete";
  // A ratio out of range decides first, even if towns are still to come. After that, finishing all
  // the towns meets the target, and running out of planned time before that misses it.
  ratio.state = ratioMissed ? TargetResult::State::Missed
                            : (allPlayed ? TargetResult::State::Met
                                         : (r.gameSeconds >= r.config.seconds ? TargetResult::State::Missed
                                                                              : TargetResult::State::Open));
  if (!ratioMissed && !allPlayed) ratio.detail += "; town " + std::to_string(complete + 1) + " not complete";
  hour.detail = complete > 0 ? "shortest " + Clock(shortest) + " (town " + std::to_string(shortestTown) + ")" : "no town complete";
  hour.state = shortest >= 0.0 && shortest < kHour ? TargetResult::State::Missed
                                                   : (allPlayed ? TargetResult::State::Met : ratio.state);
  out.push_back(ratio);
  out.push_back(hour);
  return out;
}

// Gives an empty string when no run visits or plays several towns, so the result can be appended
// without leaving an empty section behind.
std::string DaysReport(const std::vector<RunResult>& runs) {
  // Holds pointers into `runs`, which stays unchanged during the call, so no run is copied.
  std::vector<const RunResult*> shown;
  for (const RunResult& r : runs) {
    if (r.config.strategy == Strategy::Visiting || r.config.towns > 1) shown.push_back(&r);
  }
  if (shown.empty()) return "";
  std::ostringstream md;
  md << "\n## Days and towns\n";
  for (const RunResult* r : shown) {
    const bool visiting = r->config.strategy == Strategy::Visiting;
    md << "\n### " << RunLabel(*r) << "\n\n| town | founded | complete | time | against the previous |\n|---|---|---|---|---|\n";
    double previous = -1.0;
    for (const TownRecord& t : r->towns) {
      const double time = TownTime(t);
      md << "| " << t.number << " | " << (visiting ? DayClock(t.founded) : Clock(t.founded)) << " | "
         << (visiting ? DayClock(t.complete) : Clock(t.complete)) << " | " << (time >= 0.0 ? Shorter(time) : "—") << " | "
         << (time >= 0.0 && previous > 0.0 ? Format("%.0f %%", 100.0 * time / previous) : "—") << " |\n";
      // An unfinished town stores -1 here, which makes the next row show a dash instead of a
      // ratio.
      previous = time;
    }
    if (!visiting) continue;
    md << "\n| day | town | purchases per visit | paid for the time away | at the end of the day: money, stars, monument |\n"
          "|---|---|---|---|---|\n";
    std::size_t v = 0;
    // Each pass writes one day. The inner loop moves the same index on past that day's visits, at
    // least the one that set `day`, so the outer loop always advances. Visits must be in time
    // order, or a day would get several rows.
    while (v < r->visits.size()) {
      const int day = DayOf(r->visits[v].start);
      std::string purchases, paid;
      double money = 0.0;
      int town = 1, stars = 0, monument = 0;
      for (; v < r->visits.size() && DayOf(r->visits[v].start) == day; ++v) {
        const Visit& visit = r->visits[v];
        purchases += (purchases.empty() ? "" : ", ") + std::to_string(visit.purchases);
        // A dash means that there was no time away before the visit, which differs from time away
        // that paid 0.
        paid += (paid.empty() ? "" : ", ") +
                (visit.away > 0.0 ? Number(visit.collected) + " + " + std::to_string(visit.collectedStars) + "★"
                                  : std::string("—"));
        // Overwritten by each visit, so the row ends with the state at the day's last one.
        town = visit.town;
        stars = visit.stars;
        monument = visit.monument;
        for (const Sample& s : r->samples) {
          // With samples in time order, the last one that passes is the newest at the end of the
          // visit. The small tolerance lets in a sample taken at that very moment.
          if (s.time <= visit.start + visit.length + 1e-6) money = s.money;
        }
      }
      md << "| " << day << " | " << town << " | " << purchases << " | " << paid << " | " << Number(money) << ", "
         << stars << "★, " << monument << " |\n";
    }
    std::vector<int> counts;
    for (const Visit& visit : r->visits) counts.push_back(visit.purchases);
    std::sort(counts.begin(), counts.end());
    const NothingStretch stretch = LongestNothingStretch(*r);
    md << "\nPurchases per visit: ";
    if (counts.empty()) {
      md << "no visits.\n";
    } else {
      // The list is sorted, so its ends are the extremes. For an even number of visits the median
      // is the upper of the middle two: 1, 2, 4, 7 gives 4.
      md << "fewest " << counts.front() << ", median " << counts[counts.size() / 2] << ", most " << counts.back()
         << " (" << counts.size() << " visits). Longest stretch of visits with nothing to buy: ";
      // Must be tested before `first` is used as an index below.
      if (stretch.visits == 0) {
        md << "none.\n";
      } else {
        md << stretch.visits << (stretch.visits == 1 ? " visit" : " visits") << ", from "
           << DayClock(r->visits[stretch.first].start) << ".\n";
      }
    }
  }
  md << "\n## Targets across days and towns\n\n| run | target | verdict |\n|---|---|---|\n";
  for (const RunResult* r : shown) {
    for (const TargetResult& t : CheckTownTargets(*r)) {
      md << "| " << RunLabel(*r) << " | " << t.name << " | " << StateMark(t.state) << ": " << t.detail << " |\n";
    }
  }
  return md.str();
}

std::string DaysMoneyPlot(const std::vector<RunResult>& runs) {
  std::vector<Series> series;
  for (const RunResult& r : runs) {
    // Other strategies are skipped, and their labels do not appear in the legend either.
    if (r.config.strategy != Strategy::Visiting) continue;
    Series s;
    s.name = RunLabel(r);
    for (const Sample& p : r.samples) s.points.emplace_back(p.time, p.money);
    series.push_back(std::move(s));
  }
  return Chart("Money in hand over days (log scale; a new town starts again)", "money", series, true, XAxis::Days);
}

std::string VisitPurchasesPlot(const std::vector<RunResult>& runs) {
  std::vector<Series> series;
  for (const RunResult& r : runs) {
    if (r.config.strategy != Strategy::Visiting) continue;
    Series s;
    s.name = RunLabel(r);
    // Placed at the start of the visit. Neighbouring visits are joined by a sloping line, as these
    // counts do not add up over time.
    for (const Visit& v : r.visits) s.points.emplace_back(v.start, v.purchases);
    series.push_back(std::move(s));
  }
  return Chart("Purchases per visit (units, lots, upgrades, monument levels)", "purchases in the visit", series, false,
               XAxis::Days);
}

std::string TownTimesPlot(const std::vector<RunResult>& runs) {
  // Hours per town against the town's number, drawn on the minutes chart with a town a "minute".
  std::vector<Series> series;
  for (const RunResult& r : runs) {
    if (r.config.towns <= 1 || r.config.strategy == Strategy::Visiting) continue;
    Series s;
    s.name = RunLabel(r);
    // A step per town: its time, held from its founding to the moment it was complete.
    s.steps = true;
    for (const TownRecord& t : r.towns) {
      if (TownTime(t) < 0.0) continue;
      // Two points of equal height span the town's time in the run: one founded at 0 and complete
      // at 7200 s gives a flat line at 2 hours. The step to the next height then falls on the next
      // founding. Unfinished towns are left out.
      s.points.emplace_back(t.founded, TownTime(t) / kHour);
      s.points.emplace_back(t.complete, TownTime(t) / kHour);
    }
    series.push_back(std::move(s));
  }
  return Chart("Hours each town took, drawn over the time it was played", "hours in the town", series, false);
}

}  // namespace sim
