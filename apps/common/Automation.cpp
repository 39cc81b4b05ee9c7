/*
 * Drives a scene through a timed script: the constructor sorts both lists by time, then BeforeStep
 * and AfterFrame each move one index forward, so no entry is handled twice.
 */
#include "apps/common/Automation.h"

#include <algorithm>

#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"

namespace app {

Automation::Automation(AutomationOptions options) : _options(std::move(options)) {
  // Stable, so events with equal times keep their script order.
  std::stable_sort(_options.script.begin(), _options.script.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  std::stable_sort(_options.screenshots.begin(), _options.screenshots.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });
}

void Automation::BeforeStep(engine::Scene& scene, float dt) {
  const double start = scene.Time();
  // With dt 0.02 and start 1.00, events up to 1.01 are due now.
  while (_nextEvent < _options.script.size() && _options.script[_nextEvent].time <= start + dt * 0.5) {
    scene.GetPointer().Queue(_options.script[_nextEvent].event);
    ++_nextEvent;
  }
}

bool Automation::AfterFrame(engine::Scene& scene, const std::function<bool(const ScreenshotRequest&)>& capture) {
  const double now = scene.Time();
  while (_nextShot < _options.screenshots.size() && engine::TimeReached(now, _options.screenshots[_nextShot].at)) {
    if (!capture(_options.screenshots[_nextShot])) _failed = true;
    ++_nextShot;
  }
  // A quit time overrides the screenshots, so the run may end before or well after the last one.
  if (_options.quitAfter) return !engine::TimeReached(now, *_options.quitAfter);
  return _options.screenshots.empty() || _nextShot < _options.screenshots.size();
}

}  // namespace app
