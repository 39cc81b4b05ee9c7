#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace sim {

/// How the simulated player chooses what to buy.
enum class Strategy {
  /// Buys the cheapest affordable thing as soon as it can.
  Cheapest,
  /// Saves for the open purchase that pays itself back soonest (its price over the money per
  /// second it adds, plus the time to afford it), and buys that.
  IncomePerCost,
  /// Looks in every few minutes: collects the stars, buys the cheapest until nothing more is
  /// affordable, sends the van, levels the monument, and leaves.
  Casual,
  /// Plays a few visits a day (`VisitSchedule`): collects what the town earned while away,
  /// then for the whole visit buys the cheapest affordable thing, catches stars, sends the van,
  /// levels the monument and founds the next town when it may. Between visits the game is
  /// hidden and no frame is played: the time away is the game's own computed pay.
  Visiting,
};

const char* StrategyName(Strategy s);
std::optional<Strategy> ParseStrategy(const std::string& name);

/// The visiting player's day: visits at these times of day (seconds after midnight), each moved
/// by a seeded draw of up to `jitter` either way and lasting `length`.
struct VisitSchedule {
  std::vector<double> times{8 * 3600.0, 12.5 * 3600.0, 19.5 * 3600.0};
  double jitter = 30 * 60.0;
  double length = 5 * 60.0;
};

/// One simulated game.
struct RunConfig {
  std::string label;
  Strategy strategy = Strategy::Cheapest;
  /// The share of the time the player holds a finger on the town (0 to 1) while it has nothing
  /// to tap; the casual player holds only during its visits.
  double boostShare = 0.0;
  std::uint64_t seed = 1;
  /// Game seconds to play; the visiting player's run counts from midnight of its first day,
  /// the time away included.
  double seconds = 4 * 3600.0;
  /// The simulator's frame time, seconds.
  float dt = 0.02f;
  /// Seconds between the casual player's visits (each one jittered by up to a third).
  double lookEvery = 180.0;
  /// The towns to play: the player founds the next town whenever the game lets it, up to this
  /// one, and an active player's run ends when the last one is complete. 1 plays the first
  /// town only, as the game is before any founding.
  int towns = 1;
  /// The visiting player's day.
  VisitSchedule schedule;
  std::filesystem::path assetDir;
  /// The balance asset; empty for the one in the asset folder.
  std::filesystem::path balanceFile;
  std::string balanceLabel = "shipped";
};

/// A moment of the game worth a line in the table.
struct Milestone {
  std::string name;
  double time = -1.0;  // game seconds; below 0 when not reached
};

/// A stretch in which the player was ready to buy and nothing was affordable.
struct Wait {
  double start = 0.0;
  double length = 0.0;
  /// What became affordable first at its end (empty when the run ended first).
  std::string waitedFor;
};

struct Purchase {
  double time = 0.0;
  std::string what;
  double price = 0.0;
  bool stars = false;
};

/// A sample of the game every `kSampleSeconds`.
struct Sample {
  double time = 0.0;
  double money = 0.0;
  /// All money earned (not spent) so far.
  double earned = 0.0;
  /// Money earned (not spent) since the previous sample, per second; and the van's part of it.
  double earnedPerSecond = 0.0;
  double vanPerSecond = 0.0;
  std::int32_t stars = 0;
  int purchases = 0;
};

/// The visits of `days` days from midnight of day 1, as (start, length) in seconds of the run.
std::vector<std::pair<double, double>> VisitTimes(const VisitSchedule& schedule, double days, std::uint64_t seed);

/// A day of the run, from 1: the day `seconds` after midnight of the first.
int DayOf(double seconds);

/// One visit of the visiting player.
struct Visit {
  double start = 0.0;
  double length = 0.0;
  /// The time the game was hidden before this visit (0 for the first), and what it paid for it.
  double away = 0.0;
  double collected = 0.0;
  int collectedStars = 0;
  /// What was bought during the visit: units, lots, upgrades and monument levels.
  int purchases = 0;
  /// The town played at the visit's end, its monument's level and the stars in hand then.
  int town = 1;
  int monument = 0;
  int stars = 0;
};

/// A town of the run: when it was founded (0 for the first) and when it was complete (its
/// monument full and every lot upgraded: the next may be founded), below 0 when it was not.
struct TownRecord {
  int number = 1;
  double founded = 0.0;
  double complete = -1.0;
};

struct RunResult {
  RunConfig config;
  /// Every town played, the first at 0; one entry when the run played the first town only.
  std::vector<TownRecord> towns;
  /// The visiting player's visits; empty for the other players.
  std::vector<Visit> visits;
  std::vector<Milestone> milestones;
  std::vector<Wait> waits;
  std::vector<Purchase> purchases;
  std::vector<Sample> samples;
  double finalMoney = 0.0;
  double earned = 0.0;
  double vanEarned = 0.0;
  double wallSeconds = 0.0;
  double gameSeconds = 0.0;
  std::string error;

  const Milestone* Find(const std::string& name) const;
  double TimeOf(const std::string& name) const;
};

constexpr double kSampleSeconds = 10.0;

/// Plays one game on the real town. Throws `engine::DataError` for bad data.
/// `progress`, when set, is called about every 60 game seconds with the game time reached (the
/// visiting player: the time of the run, away time included, at every visit).
RunResult Simulate(const RunConfig& config, const std::function<void(double)>& progress = {});

nlohmann::json ToJson(const RunResult& r);
RunResult FromJson(const nlohmann::json& j);

}  // namespace sim
