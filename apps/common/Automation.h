#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "apps/common/PointerScript.h"

namespace engine {
class Scene;
}

namespace app {

/// A screenshot to take after the frame whose game time first reaches `at` seconds.
struct ScreenshotRequest {
  std::filesystem::path file;
  double at = 0.0;
};

struct AutomationOptions {
  /// Timed pointer events (see `ParsePointerScript`).
  std::vector<TimedPointerEvent> script;
  std::vector<ScreenshotRequest> screenshots;
  /// End the run after the frame whose game time reaches this; without it a run with
  /// screenshots ends after the last one.
  std::optional<double> quitAfter;
};

/// Scripted runs: pointer events fed on time, screenshots taken after the
/// frames that reach their times, and the end of the run. Each scripted event is queued in the
/// first frame whose start time reaches it (within half a frame), on every driver: the headless
/// `FrameDriver`, the desktop and the browser loops call `BeforeStep` from their `beforeStep`.
class Automation {
 public:
  explicit Automation(AutomationOptions options);

  /// Before a frame of `dt` seconds: queues the scripted events due in it.
  void BeforeStep(engine::Scene& scene, float dt);
  /// After a frame is drawn: calls `capture` for each screenshot the frame's time has reached,
  /// in time order (`capture` returns false when it could not write the file). Returns false
  /// when the run should end.
  bool AfterFrame(engine::Scene& scene, const std::function<bool(const ScreenshotRequest&)>& capture);

  /// Whether the run is scripted (input or screenshots), so it should use a fixed frame time.
  bool Scripted() const { return !_options.script.empty() || !_options.screenshots.empty(); }
  /// Whether any capture failed.
  bool Failed() const { return _failed; }

 private:
  AutomationOptions _options;
  std::size_t _nextEvent = 0;
  std::size_t _nextShot = 0;
  bool _failed = false;
};

}  // namespace app
