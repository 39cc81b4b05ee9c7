#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/Pointer.h"

namespace engine {

class Scene;

/// What a platform gathers for one frame.
struct FrameInput {
  /// Seconds since the previous frame (real or fixed); the scene clamps it.
  float dt = 0.0f;
  /// The drawable size in pixels; zero leaves the scene's screen as it is.
  glm::vec2 screenSize{0.0f};
  /// The pointer's changes since the previous frame, in order.
  std::vector<PointerEvent> pointer;
};

/// The one frame every driver runs (the desktop loop, the headless driver, the browser's
/// animation-frame callback): the screen size and pointer events go to the scene, then one
/// `Scene::Step` samples the pointer, runs the frame, renders and commits the store. Drivers
/// own only what is theirs: where the events and the time come from, pausing, presenting.
void RunFrame(Scene& scene, FrameInput input);

}  // namespace engine
