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
};

const char* StrategyName(Strategy s);
std::optional<Strategy> ParseStrategy(const std::string& name);

/// One simulated game.
struct RunConfig {
  std::string label;
  Strategy strategy = Strategy::Cheapest;
  /// The share of the time the player holds a finger on the town (0 to 1) while it has nothing
  /// to tap; the casual player holds only during its visits.
  double boostShare = 0.0;
  std::uint64_t seed = 1;
  /// Game seconds to play.
  double seconds = 4 * 3600.0;
  /// The simulator's frame time, seconds.
  float dt = 0.02f;
  /// Seconds between the casual player's visits (each one jittered by up to a third).
  double lookEvery = 180.0;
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

struct RunResult {
  RunConfig config;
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
/// `progress`, when set, is called about every 60 game seconds with the game time reached.
RunResult Simulate(const RunConfig& config, const std::function<void(double)>& progress = {});

nlohmann::json ToJson(const RunResult& r);
RunResult FromJson(const nlohmann::json& j);

}  // namespace sim
