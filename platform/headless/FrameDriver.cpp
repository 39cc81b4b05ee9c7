/*
 * Steps a scene in frames of a fixed length. Pointer calls gather in a queue that the next frame
 * takes whole, and a followed clock moves on once that frame is done. The timed runs and the tap
 * are built on single steps.
 */
#include "platform/headless/FrameDriver.h"

#include "engine/core/RunFrame.h"
#include "engine/store/KeyValueStore.h"

namespace platform {

FrameDriver::FrameDriver(engine::Scene& scene, float dt) : _scene(scene), _dt(dt) {
  _scene.SetHaptics(&_haptics);
  _scene.SetAudio(&_audio);
}

void FrameDriver::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    if (beforeStep) beforeStep(_dt);
    engine::FrameInput input;
    input.dt = _dt;
    // Swapped after the hook, so events it queues still make this frame.
    input.pointer.swap(_queued);
    engine::RunFrame(_scene, std::move(input));
    if (_clock != nullptr) _clock->Advance(_dt);
  }
}

void FrameDriver::FollowClock(SetClock* clock) {
  _clock = clock;
  if (clock != nullptr) _scene.SetClock(clock);
}

void FrameDriver::Away(double seconds) {
  _scene.SetPaused(true);
  if (_scene.Store() != nullptr) _scene.Store()->CommitAndSync();
  if (_clock != nullptr) _clock->Advance(seconds);
  _scene.SetPaused(false);
}

void FrameDriver::RunFor(double seconds) {
  const double end = _scene.Time() + seconds;
  // Half a frame of slack keeps float sums from adding a frame.
  while (_scene.Time() + _dt * 0.5 < end) Step();
}

void FrameDriver::RunFor(double seconds, const std::function<bool()>& stop) {
  // `stop` is also asked before the first frame; if it already holds, none runs.
  const double end = _scene.Time() + seconds;
  while (_scene.Time() + _dt * 0.5 < end && !stop()) Step();
}

void FrameDriver::Tap(glm::vec2 p) {
  Down(p);
  Step();
  Up(p);
}

}  // namespace platform
