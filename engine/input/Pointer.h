#pragma once

#include <vector>

#include <glm/vec2.hpp>

namespace engine {

/// One change of the primary pointer, as a backend reports it. Positions are screen pixels with
/// the origin at the bottom-left corner.
struct PointerEvent {
  enum class Kind { Down, Move, Up };
  Kind kind;
  glm::vec2 position;
};

/// The primary pointer (the mouse, or the first finger), sampled once at the start of a frame.
class Pointer {
 public:
  /// Queues an event for the next sample.
  void Queue(const PointerEvent& e) { _queue.push_back(e); }

  /// Applies the queued events: the frame sees the pointer as it is after the last of them, and
  /// whether it went down or up at any time since the previous sample.
  void Sample();

  bool Held() const { return _held; }
  bool PressedThisFrame() const { return _pressed; }
  bool ReleasedThisFrame() const { return _released; }
  glm::vec2 Position() const { return _position; }
  /// Where the pointer went down most recently.
  glm::vec2 PressPosition() const { return _pressPosition; }
  /// Where the pointer was lifted most recently.
  glm::vec2 ReleasePosition() const { return _releasePosition; }

 private:
  std::vector<PointerEvent> _queue;
  bool _held = false;
  bool _pressed = false;
  bool _released = false;
  glm::vec2 _position{0.0f};
  glm::vec2 _pressPosition{0.0f};
  glm::vec2 _releasePosition{0.0f};
};

}  // namespace engine
