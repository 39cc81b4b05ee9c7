/*
 * Folds the events queued since the previous sample, in order, into one frame's state; a Down then
 * an Up between two samples sets both flags although the pointer ends up not held.
 */
#include "engine/input/Pointer.h"

namespace engine {

void Pointer::Sample() {
  _pressed = false;
  _released = false;
  for (const PointerEvent& e : _queue) {
    _position = e.position;
    switch (e.kind) {
      case PointerEvent::Kind::Down:
        if (!_held) {
          _held = true;
          _pressed = true;
          _pressPosition = e.position;
        }
        break;
      case PointerEvent::Kind::Up:
        if (_held) {
          _held = false;
          _released = true;
          _releasePosition = e.position;
        }
        break;
      case PointerEvent::Kind::Move:
        break;
    }
  }
  _queue.clear();
}

}  // namespace engine
