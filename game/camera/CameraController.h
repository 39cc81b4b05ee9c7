#pragma once

#include "engine/core/Component.h"

namespace game {

/// Fits the view to the screen and plays the boost zoom.
class CameraController : public engine::Component {
 public:
  /// Starts (true) or ends (false) the boost zoom.
  void ForceFOV(bool zoom) { _isZoomed = zoom; }
  bool IsZoomed() const { return _isZoomed; }

 private:
  bool _isZoomed = false;
};

}  // namespace game
