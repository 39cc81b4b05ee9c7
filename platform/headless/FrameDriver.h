#pragma once

#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Scene.h"
#include "platform/headless/CountingAudio.h"
#include "platform/headless/CountingHaptics.h"
#include "platform/headless/SetClock.h"

namespace platform {

/// Drives a scene headless with a fixed frame time: the frame source of tests, automation and
/// the simulator. Pointer calls take effect in the next frame, as a real backend's would. It
/// gives the scene its counting haptics and sound, replacing any set before. It never pauses:
/// there is no window to hide, and each frame's end commits the store as on every driver.
class FrameDriver {
 public:
  explicit FrameDriver(engine::Scene& scene, float dt = 1.0f / 60.0f);

  engine::Scene& GetScene() { return _scene; }
  CountingHaptics& Haptics() { return _haptics; }
  CountingAudio& Audio() { return _audio; }
  void SetDeltaTime(float dt) { _dt = dt; }
  float DeltaTime() const { return _dt; }

  /// A wall clock that moves on by each frame's time, as the real one would while the app is
  /// shown; the driver makes it the scene's clock. Null (the default) leaves the scene's clock
  /// as it is. It must outlive the driver.
  void FollowClock(SetClock* clock);
  SetClock* Clock() const { return _clock; }
  /// The app hidden for `seconds` of wall-clock time and shown again, as a window minimised or a
  /// page sent to the background: the scene hears of the pause (and commits, as every driver
  /// does), the clock moves on with no frame stepped, and the scene hears of the return. Needs a
  /// clock to follow.
  void Away(double seconds);

  /// Runs `frames` frames.
  void Step(int frames = 1);
  /// Runs frames until at least `seconds` of game time have passed since the call.
  void RunFor(double seconds);
  /// The same, stopping early after the first frame at whose end `stop` says so.
  void RunFor(double seconds, const std::function<bool()>& stop);

  void Down(glm::vec2 p) { Queue(engine::PointerEvent::Kind::Down, p); }
  void Move(glm::vec2 p) { Queue(engine::PointerEvent::Kind::Move, p); }
  void Up(glm::vec2 p) { Queue(engine::PointerEvent::Kind::Up, p); }
  /// Down in the next frame, up in the one after.
  void Tap(glm::vec2 p);

  /// Before each step, with the frame's dt, as the desktop and browser loops call it
  /// (automation queues scripted pointer events here).
  std::function<void(float dt)> beforeStep;

 private:
  void Queue(engine::PointerEvent::Kind kind, glm::vec2 p) { _queued.push_back({kind, p}); }

  engine::Scene& _scene;
  float _dt;
  CountingHaptics _haptics;
  std::vector<engine::PointerEvent> _queued;
  CountingAudio _audio;
  SetClock* _clock = nullptr;
};

}  // namespace platform
