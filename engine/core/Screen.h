#pragma once

namespace engine {

/// The size of the drawable area in pixels, as the platform reports it, and the safe area: the
/// pixels along each edge that a notch, rounded corners or the home indicator may hide
/// (`SafeArea` keeps interface elements clear of them; 0 where the device hides nothing).
struct Screen {
  float width = 540.0f;
  float height = 960.0f;
  float safeTop = 0.0f;
  float safeBottom = 0.0f;
  float safeLeft = 0.0f;
  float safeRight = 0.0f;
  float Aspect() const { return height > 0.0f ? width / height : 1.0f; }
};

}  // namespace engine
