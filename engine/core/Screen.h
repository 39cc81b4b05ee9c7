#pragma once

namespace engine {

/// The size of the drawable area in pixels, as the platform reports it.
struct Screen {
  float width = 540.0f;
  float height = 960.0f;
  float Aspect() const { return height > 0.0f ? width / height : 1.0f; }
};

}  // namespace engine
