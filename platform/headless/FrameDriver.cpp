/*
 * Feeds pointer input into a scene in fixed time steps. ParsePointerScript turns text into timed
 * events, SetScript takes them, and each frame run by Step merges those now due with the ones
 * queued by Down, Move and Up before calling engine::RunFrame. Time is read from the scene, so the
 * script and RunFor advance only as the scene's clock does.
 */
#include "platform/headless/FrameDriver.h"

#include <algorithm>
#include <sstream>

#include "engine/core/DataError.h"
#include "engine/core/RunFrame.h"

namespace platform {

std::vector<TimedPointerEvent> ParsePointerScript(std::string_view text, const std::string& fileName) {
  std::vector<TimedPointerEvent> out;
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream ls(line);
    TimedPointerEvent e;
    std::string kind;
    float x = 0, y = 0;
    if (!(ls >> e.time >> kind >> x >> y)) {
      throw engine::DataError(fileName + ":" + std::to_string(lineNo) +
                              ": expected \"<seconds> down|move|up <x> <y>\", found \"" + line + "\"");
    }
    if (kind == "down") {
      e.event.kind = engine::PointerEvent::Kind::Down;
    } else if (kind == "move") {
      e.event.kind = engine::PointerEvent::Kind::Move;
    } else if (kind == "up") {
      e.event.kind = engine::PointerEvent::Kind::Up;
    } else {
      throw engine::DataError(fileName + ":" + std::to_string(lineNo) + ": unknown event \"" + kind +
                              "\" (expected down, move or up)");
    }
    if (e.time < 0.0) throw engine::DataError(fileName + ":" + std::to_string(lineNo) + ": negative time");
    e.event.position = {x, y};
    out.push_back(e);
  }
  // Stable, so events with equal times keep their order in the file. FeedScript stops at the first
  // event not yet due and so relies on ascending times.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  return out;
}

FrameDriver::FrameDriver(engine::Scene& scene, float dt) : _scene(scene), _dt(dt) {
  _scene.SetHaptics(&_haptics);
  _scene.SetAudio(&_audio);
}

void FrameDriver::FeedScript(std::vector<engine::PointerEvent>& events) {
  // Half a frame of tolerance: at dt 0.02, the frame starting at 0.10 takes events up to 0.11.
  while (_scriptNext < _script.size() && _script[_scriptNext].time <= _scene.Time() + _dt * 0.5) {
    events.push_back(_script[_scriptNext].event);
    ++_scriptNext;
  }
}

void FrameDriver::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    engine::FrameInput input;
    input.dt = _dt;
    // Empties the queue, so a queued event is delivered once, ahead of the scripted ones.
    input.pointer.swap(_queued);
    FeedScript(input.pointer);
    engine::RunFrame(_scene, std::move(input));
  }
}

void FrameDriver::RunFor(double seconds) {
  const double end = _scene.Time() + seconds;
  // Half a frame of slack keeps float sums from adding a frame.
  while (_scene.Time() + _dt * 0.5 < end) Step();
}

void FrameDriver::Tap(glm::vec2 p) {
  Down(p);
  Step();
  // Still queued on return: the release needs one more Step.
  Up(p);
}

void FrameDriver::SetScript(std::vector<TimedPointerEvent> script) {
  _script = std::move(script);
  _scriptNext = 0;
}

}  // namespace platform
