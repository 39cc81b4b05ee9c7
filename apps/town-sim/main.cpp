/*
 * Turns command-line options into a list of town simulations, plays them on worker threads and
 * judges the results. ParseArgs fills one Options, Configs expands it into run configurations, and
 * RunAll returns results in that same order, which the later steps rely on. The main function then
 * either compares pairs of runs at two frame times, or prints a Markdown report, writes the output
 * folder if one was given and checks the pacing targets. The outcome reaches the caller as the
 * exit code, with progress and complaints on stderr and reports on stdout.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/town-sim/Report.h"
#include "apps/town-sim/Sim.h"
#include "engine/core/DataError.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. The defaults quoted here are set in
// Options and ParseArgs, and the exit codes in main and UsageError, so a change there needs the
// same change in this text.
constexpr const char* kUsage = R"(usage: town-sim [options]
Plays the town headless through its buttons and reports how the balance paces a game.
  --strategy NAME   cheapest, income-per-cost, casual, visiting, or all (the first three);
                    repeatable; default all
  --boost S         share of the time the player holds the town, 0 to 1 (repeatable; default
                    0; the casual player never holds)
  --seed N          seed of the game's random source and the casual player's visits (default 1)
  --hours H         game time to play (default 4)
  --minutes M       the same in minutes
  --dt D            the simulator's frame time in seconds (default 0.02, the game's own)
  --look-every S    seconds between the casual player's visits (default 180)
  --days D          days the visiting player plays (default 14): three visits of 5 minutes a
                    day, the game hidden in between
  --towns N         found the next town whenever the game allows, up to town N (default 1, the
                    first town only, for the active players; the visiting player founds every
                    town it may); an active player's game ends when town N is complete, and
                    plays 24 game-hours at most unless --hours or --minutes says otherwise
  --balance FILE    play this balance asset instead of the shipped one (repeatable: each one
                    is a variant run with every strategy)
  --assets DIR      the asset folder (default: the source tree's assets)
  --out DIR         write report.md, report.json and the plots money.svg, income.svg,
                    purchases.svg there (the active players), town-times.svg (with --towns),
                    days-money.svg and visit-purchases.svg (the visiting player)
  --jobs N          games run at once (default: every core)
  --compare-dt D    play every run at 0.02 s and at D and show how far the reports differ;
                    exits 1 unless money stays within 1 % and milestones within 1 s
  --quiet           no progress lines
Exits 0 when every pacing target the runs could decide is met, 1 when one is missed, 2 on a
usage error, 3 when a run could not play.
)";

// Being noreturn, it lets callers go on without a fallback value: code after a failed check may
// assume the check passed.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "town-sim: " << message << "\n" << kUsage;
  std::exit(2);
}

// Accepts the text only if strtod consumed it whole, so "12x" is refused because the end pointer
// stops at the "x". An empty text needs its own test, since there the end pointer already sits on
// the terminating zero.
double ParseNumber(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') UsageError(flag + " expects a number, got \"" + text + "\"");
  return v;
}

struct Options {
  std::vector<sim::Strategy> strategies;
  std::vector<double> boosts;
  std::uint64_t seed = 1;
  // Length of an active player's game; the visiting player's comes from days instead.
  double seconds = 4 * 3600.0;
  float dt = 0.02f;
  double lookEvery = 180.0;
  double days = 14.0;
  int towns = 1;
  // These two flags record that the user chose a value, which the value alone cannot show: an
  // explicit --towns 1 equals the default but still limits the visiting player.
  bool townsGiven = false;
  bool secondsGiven = false;
  std::vector<std::filesystem::path> balances;
  std::filesystem::path assets = TOWN_ASSET_DIR;
  std::filesystem::path out;
  // Zero means not set; ParseArgs replaces it with the number of cores before returning.
  int jobs = 0;
  // Zero means no comparison; a positive value switches main to its comparison mode.
  float compareDt = 0.0f;
  bool quiet = false;
};

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances the loop's own index, so the value it returns is not read again as an option. Call
    // it once per option that takes a value.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--strategy") {
      const std::string name = next();
      if (name == "all") {
        o.strategies.insert(o.strategies.end(),
                            {sim::Strategy::Cheapest, sim::Strategy::IncomePerCost, sim::Strategy::Casual});
      } else if (auto s = sim::ParseStrategy(name)) {
        o.strategies.push_back(*s);
      } else {
        UsageError("unknown strategy \"" + name + "\"");
      }
    } else if (a == "--boost") {
      const double b = ParseNumber(a, next());
      if (b < 0.0 || b > 1.0) UsageError("--boost expects a share from 0 to 1");
      o.boosts.push_back(b);
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint64_t>(ParseNumber(a, next()));
    } else if (a == "--hours" || a == "--minutes") {
      o.seconds = ParseNumber(a, next()) * (a == "--hours" ? 3600.0 : 60.0);
      // Written as a negated comparison so that NaN, which strtod accepts, is refused too: NaN > 0
      // is false.
      if (!(o.seconds > 0.0)) UsageError(a + " must be positive");
      o.secondsGiven = true;
    } else if (a == "--days") {
      o.days = ParseNumber(a, next());
      if (!(o.days > 0.0)) UsageError("--days must be positive");
    } else if (a == "--towns") {
      const double n = ParseNumber(a, next());
      // The range is tested first, so the later cast to int only sees whole numbers that fit.
      if (!(n >= 1.0 && n <= 100.0) || n != std::floor(n)) UsageError("--towns expects a whole number from 1 to 100");
      o.towns = static_cast<int>(n);
      o.townsGiven = true;
    } else if (a == "--dt" || a == "--compare-dt") {
      // Narrowed to float before the range check so that the limits themselves pass: "0.16"
      // becomes exactly 0.16f, whereas as a double it could fall on the other side of the float
      // limit.
      const float dt = static_cast<float>(ParseNumber(a, next()));
      // Longer frames would run more fixed steps than the frame allows and drop physics time.
      if (!(dt >= 0.005f && dt <= 0.16f)) UsageError(a + " expects 0.005 to 0.16 seconds");
      (a == "--dt" ? o.dt : o.compareDt) = dt;
    } else if (a == "--look-every") {
      o.lookEvery = ParseNumber(a, next());
      if (!(o.lookEvery > 0.0)) UsageError("--look-every must be positive");
    } else if (a == "--balance") {
      o.balances.emplace_back(next());
    } else if (a == "--assets") {
      o.assets = next();
    } else if (a == "--out") {
      o.out = next();
    } else if (a == "--jobs") {
      o.jobs = static_cast<int>(ParseNumber(a, next()));
      if (o.jobs < 1) UsageError("--jobs must be at least 1");
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      UsageError("unknown option \"" + a + "\"");
    }
  }
  // Defaults are filled in after the loop, so an option on the command line replaces them rather
  // than adding to them. The visiting player is not among them and has to be named.
  if (o.strategies.empty()) {
    o.strategies = {sim::Strategy::Cheapest, sim::Strategy::IncomePerCost, sim::Strategy::Casual};
  }
  if (o.boosts.empty()) o.boosts = {0.0};
  // Waits until all options are read, so --towns and --hours may come in either order. With
  // --towns 3 alone the limit is 86400 s; with --hours 4 as well it stays 14400 s.
  if (o.towns > 1 && !o.secondsGiven) o.seconds = 24 * 3600.0;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
  if (o.jobs == 0) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return o;
}

// Builds the product of balances, strategies and boosts, with one run per balance for strategies
// that never hold. Two balances, the cheapest and casual strategies and boosts 0 and 0.5 give 2 ×
// (2 + 1) = 6 runs.
std::vector<sim::RunConfig> Configs(const Options& o) {
  std::vector<sim::RunConfig> configs;
  std::vector<std::filesystem::path> balances = o.balances;
  // One empty path stands for the shipped balance, so the loop below still runs once.
  if (balances.empty()) balances.emplace_back();
  for (const auto& balance : balances) {
    for (sim::Strategy s : o.strategies) {
      for (double boost : o.boosts) {
        const bool visits = s == sim::Strategy::Casual || s == sim::Strategy::Visiting;
        if (visits && boost != o.boosts.front()) continue;  // they never hold
        sim::RunConfig c;
        c.strategy = s;
        c.boostShare = visits ? 0.0 : boost;
        c.seed = o.seed;
        // For the visiting player this is calendar time, hidden hours included: 14 days are
        // 1209600 s.
        c.seconds = s == sim::Strategy::Visiting ? o.days * 24 * 3600.0 : o.seconds;
        // The visiting player founds every town it may unless told where to stop.
        c.towns = s == sim::Strategy::Visiting && !o.townsGiven ? 100 : o.towns;
        c.dt = o.dt;
        c.lookEvery = o.lookEvery;
        c.assetDir = o.assets;
        c.balanceFile = balance;
        c.balanceLabel = balance.empty() ? "shipped" : balance.stem().string();
        configs.push_back(c);
      }
    }
  }
  return configs;
}

/// Runs every game, `jobs` at a time, each town on a thread of its own, and shows the progress
/// on stderr.
std::vector<sim::RunResult> RunAll(const std::vector<sim::RunConfig>& configs, int jobs, bool quiet) {
  std::vector<sim::RunResult> results(configs.size());
  // Sized once and never resized, because atomics can be neither copied nor moved. The workers
  // write these while the main thread reads them for the progress figure.
  std::vector<std::atomic<double>> played(configs.size());
  for (auto& p : played) p = 0.0;
  // The longest games first: with more games than threads, one started last should be a short
  // one, or it alone keeps everyone waiting. Boost time costs more (faster units, more events).
  std::vector<std::size_t> order(configs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Estimates the number of frames, weighted for boost. Four hours at 0.02 s are 720000 frames,
  // and a boost share of 0.5 raises that to 864000. For the visiting player only the time inside
  // visits counts, not the days between them.
  auto cost = [](const sim::RunConfig& c) {
    const double played = c.strategy == sim::Strategy::Visiting
                              ? c.seconds / (24 * 3600.0) * static_cast<double>(c.schedule.times.size()) * c.schedule.length
                              : c.seconds;
    return played / c.dt * (1.0 + 0.4 * c.boostShare);
  };
  // Only the order of starting is sorted, as indices; results stay in the order of the
  // configurations. Being stable, the sort keeps equal costs in the order they were given.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cost(configs[a]) > cost(configs[b]); });
  std::atomic<std::size_t> next{0}, finished{0};
  auto work = [&] {
    // The atomic increment hands each position to one worker, so no two play the same game, and a
    // worker stops once the positions run out. Each writes only its own element of the results,
    // which therefore needs no lock.
    for (std::size_t n; (n = next++) < order.size();) {
      const std::size_t i = order[n];
      // An exception leaving a thread's function would end the whole process. It is kept as the
      // run's error text instead, so the other games finish and main decides what to do.
      try {
        results[i] = sim::Simulate(configs[i], [&played, i](double t) { played[i] = t; });
      } catch (const std::exception& e) {
        results[i].config = configs[i];
        results[i].error = e.what();
      }
      // Set after a failure too, so a game that broke off early does not hold the percentage below
      // 100.
      played[i] = configs[i].seconds;
      ++finished;
    }
  };
  std::vector<std::thread> threads;
  // Never starts more threads than there are games.
  for (int k = 0; k < std::min<int>(jobs, static_cast<int>(configs.size())); ++k) threads.emplace_back(work);

  double total = 0.0;
  for (const auto& c : configs) total += c.seconds;
  const bool tty = isatty(STDERR_FILENO) != 0;
  int lastDecile = 0;
  while (finished < configs.size()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(tty ? 400 : 200));
    if (quiet) continue;
    double done = 0.0;
    for (const auto& p : played) done += p;
    const int percent = static_cast<int>(100.0 * done / total);
    // A terminal gets one line rewritten in place by the carriage return, which is why a newline
    // follows after the join.
    if (tty) {
      std::fprintf(stderr, "\rtown-sim: %zu/%zu games done, %d%% of the game time played", finished.load(),
                   configs.size(), percent);
    } else if (percent / 10 > lastDecile) {
      // Logs get a line per tenth, not a line per tick.
      lastDecile = percent / 10;
      std::fprintf(stderr, "town-sim: %zu/%zu games done, %d%% of the game time played\n", finished.load(),
                   configs.size(), percent);
    }
  }
  for (std::thread& t : threads) t.join();
  if (!quiet && tty) std::fprintf(stderr, "\n");
  return results;
}

/// "4:00:00", or the lengths of the runs when they differ ("14 days, 4:00:00").
std::string GamesLength(const std::vector<sim::RunResult>& runs) {
  // Compares the formatted texts, so lengths that print alike appear once, in order of first
  // appearance.
  std::vector<std::string> lengths;
  for (const sim::RunResult& r : runs) {
    const double s = r.config.seconds;
    std::string text = r.config.strategy == sim::Strategy::Visiting ? sim::Days(s) : sim::Clock(s);
    if (std::find(lengths.begin(), lengths.end(), text) == lengths.end()) lengths.push_back(text);
  }
  std::string out;
  for (const std::string& l : lengths) out += (out.empty() ? "" : ", ") + l;
  return out;
}

void Write(const std::filesystem::path& file, const std::string& text) {
  // Binary mode keeps line endings the same on every platform.
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  // Outside the try block because usage errors do not throw: they exit with 2 from within
  // ParseArgs.
  const Options o = ParseArgs(argc, argv);
  try {
    std::vector<sim::RunConfig> configs = Configs(o);
    // Each configuration is queued twice in a row, first at 0.02 s and then at the compared frame
    // time, so results i and i + 1 form a pair. This mode replaces any --dt value and returns
    // before reports or files are made.
    if (o.compareDt > 0.0f) {
      std::vector<sim::RunConfig> both;
      for (sim::RunConfig c : configs) {
        c.dt = 0.02f;
        both.push_back(c);
        c.dt = o.compareDt;
        both.push_back(c);
      }
      const auto start = std::chrono::steady_clock::now();
      const std::vector<sim::RunResult> results = RunAll(both, o.jobs, o.quiet);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      bool ok = true;
      for (std::size_t i = 0; i + 1 < results.size(); i += 2) {
        if (!results[i].error.empty() || !results[i + 1].error.empty()) {
          std::cerr << "town-sim: " << results[i].error << results[i + 1].error << "\n";
          return 3;
        }
        std::string line;
        // Equivalent stands before the && so that it still runs, and fills the line to print,
        // after an earlier pair has differed.
        ok = sim::Equivalent(results[i], results[i + 1], 0.01, 1.0, line) && ok;
        std::printf("%s (wall %.2f s at 0.02, %.2f s at %.3g)\n", line.c_str(), results[i].wallSeconds,
                    results[i + 1].wallSeconds, o.compareDt);
      }
      std::printf("%zu games in %.2f s of wall time\n", results.size(), wall);
      return ok ? 0 : 1;
    }

    const auto start = std::chrono::steady_clock::now();
    const std::vector<sim::RunResult> results = RunAll(configs, o.jobs, o.quiet);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One failed run ends the program here, before any report is printed or file written.
    for (const sim::RunResult& r : results) {
      if (!r.error.empty()) {
        std::cerr << "town-sim: " << sim::RunLabel(r) << ": " << r.error << "\n";
        return 3;
      }
    }
    // The first-town report is the active players'; the visiting player's days have their own.
    std::vector<sim::RunResult> active;
    bool visiting = false, acrossTowns = false;
    for (const sim::RunResult& r : results) {
      if (r.config.strategy == sim::Strategy::Visiting) {
        visiting = true;
      } else {
        active.push_back(r);
        // Only active players set this, so a run with the visiting player alone writes no
        // town-times.svg, even though that plot is handed all results.
        acrossTowns = acrossTowns || r.config.towns > 1;
      }
    }
    // The wall time is cut to five characters, not rounded: 12.345678 becomes "12.34".
    std::string md = "# Pacing report\n\n" + std::to_string(results.size()) + " games of " + GamesLength(results) +
                     " in " + std::to_string(wall).substr(0, 5) + " s of wall time, " + std::to_string(o.jobs) +
                     " at once.\n\n" + (active.empty() ? "" : sim::MarkdownReport(active)) + sim::DaysReport(results);
    std::cout << md;
    if (!o.out.empty()) {
      std::filesystem::create_directories(o.out);
      Write(o.out / "report.md", md);
      nlohmann::json all = nlohmann::json::array();
      for (const sim::RunResult& r : results) all.push_back(sim::ToJson(r));
      Write(o.out / "report.json", all.dump());
      if (!active.empty()) {
        Write(o.out / "money.svg", sim::MoneyPlot(active));
        Write(o.out / "income.svg", sim::IncomePlot(active));
        Write(o.out / "purchases.svg", sim::PurchasesPlot(active));
      }
      if (acrossTowns) Write(o.out / "town-times.svg", sim::TownTimesPlot(results));
      if (visiting) {
        Write(o.out / "days-money.svg", sim::DaysMoneyPlot(results));
        Write(o.out / "visit-purchases.svg", sim::VisitPurchasesPlot(results));
      }
    }
    bool missed = false;
    // Reports every miss before exiting, and counts only the Missed state, so a target in another
    // state does not affect the exit code.
    auto report = [&](const sim::RunResult& r, const std::vector<sim::TargetResult>& targets) {
      for (const sim::TargetResult& t : targets) {
        if (t.state == sim::TargetResult::State::Missed) {
          std::cerr << "town-sim: missed: " << sim::RunLabel(r) << ": " << t.name << " (" << t.detail << ")\n";
          missed = true;
        }
      }
    };
    // Active runs go through both checks, the visiting player's only through the town targets.
    for (const sim::RunResult& r : active) report(r, sim::CheckTargets(r));
    for (const sim::RunResult& r : results) report(r, sim::CheckTownTargets(r));
    return missed ? 1 : 0;
  } catch (const engine::DataError& e) {
    std::cerr << "town-sim: " << e.what() << "\n";
    return 3;
  } catch (const std::exception& e) {
    std::cerr << "town-sim: " << e.what() << "\n";
    return 3;
  }
}
