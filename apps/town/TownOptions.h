#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "apps/common/Startup.h"

/// The command line of `town`.
struct TownOptions {
  bool headless = false;
  double seconds = 10.0;
  float dt = 1.0f / 60.0f;
  /// `--dt` was given (the window build then runs at a fixed frame time).
  bool dtGiven = false;
  std::optional<std::filesystem::path> input;
  std::filesystem::path saveDir;
  std::filesystem::path assets;
  std::string scene = "scenes/Town.json";
  bool dumpState = false;
  std::optional<std::filesystem::path> exportSave;
  std::optional<std::filesystem::path> importSave;
  /// `--undo-import`: the save from before the last import put back before the run.
  bool undoImport = false;
  std::uint64_t seed = 1;
  /// Window size in screen points.
  glm::ivec2 size{540, 960};
  /// Pixels a notch and a home indicator would hide along the top and bottom edges.
  glm::vec2 safeArea{0.0f, 0.0f};
  std::vector<app::ScreenshotRequest> screenshots;
  std::optional<double> quitAfter;
  bool printLayout = false;
  bool reportFirstFrame = false;
  /// Draw the 3D frame only (tests compare it with the full frame to find the interface).
  bool noInterface = false;
  /// Draw off screen (no window shown, no display needed).
  bool offscreen = false;
  /// `--now`: the wall clock's time, UTC seconds.
  std::optional<double> now;
  /// `--away`: the wall clock at the save's last-seen time plus this many seconds.
  std::optional<double> away;
  /// Where the wall clock stands at start, from `now` or `away` (resolved once the store is
  /// open); nothing for the platform's own clock (headless: none).
  std::optional<double> clockAt;

  /// What the headless run and the window start from alike.
  app::StartOptions Start() const {
    app::StartOptions start;
    start.assets = assets;
    start.scene = scene;
    start.seed = seed;
    start.screen = {static_cast<float>(size.x), static_cast<float>(size.y)};
    start.screen.safeTop = safeArea.x;
    start.screen.safeBottom = safeArea.y;
    start.input = input;
    start.screenshots = screenshots;
    start.quitAfter = quitAfter;
    return start;
  }
};
