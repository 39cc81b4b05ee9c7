#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Scene.h"
#include "platform/headless/CountingAudio.h"
#include "platform/headless/CountingHaptics.h"

namespace platform {

/// A pointer event at a moment of the run, for scripted input.
struct TimedPointerEvent {
  double time = 0.0;
  engine::PointerEvent event;
};

/// Parses a pointer script: one event per line, "<seconds> down|move|up <x> <y>" with x and y in
/// screen pixels from the bottom-left corner; blank lines and lines starting with '#' are
/// skipped. Throws `engine::DataError` naming `fileName` and the line for bad input.
std::vector<TimedPointerEvent> ParsePointerScript(std::string_view text, const std::string& fileName);

/// Drives a scene headless with a fixed frame time: the frame source of tests, automation and
/// the simulator. Pointer calls take effect in the next frame, as a real backend's would. It
/// gives the scene its counting haptics and sound, replacing any set before.
class FrameDriver {
 public:
  explicit FrameDriver(engine::Scene& scene, float dt = 1.0f / 60.0f);

  engine::Scene& GetScene() { return _scene; }
  CountingHaptics& Haptics() { return _haptics; }
  CountingAudio& Audio() { return _audio; }
  void SetDeltaTime(float dt) { _dt = dt; }
  float DeltaTime() const { return _dt; }

  /// Runs `frames` frames.
  void Step(int frames = 1);
  /// Runs frames until at least `seconds` of game time have passed since the call.
  void RunFor(double seconds);

  void Down(glm::vec2 p) { Queue(engine::PointerEvent::Kind::Down, p); }
  void Move(glm::vec2 p) { Queue(engine::PointerEvent::Kind::Move, p); }
  void Up(glm::vec2 p) { Queue(engine::PointerEvent::Kind::Up, p); }
  /// Down in the next frame, up in the one after.
  void Tap(glm::vec2 p);

  /// Queues each scripted event in the first frame whose start time reaches it.
  void SetScript(std::vector<TimedPointerEvent> script);

 private:
  void Queue(engine::PointerEvent::Kind kind, glm::vec2 p) { _queued.push_back({kind, p}); }
  void FeedScript(std::vector<engine::PointerEvent>& events);

  engine::Scene& _scene;
  float _dt;
  CountingHaptics _haptics;
  std::vector<engine::PointerEvent> _queued;
  CountingAudio _audio;
  std::vector<TimedPointerEvent> _script;
  std::size_t _scriptNext = 0;
};

}  // namespace platform
