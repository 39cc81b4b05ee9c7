/*
 * Hands the scene its screen size and pointer events before stepping it, so that `Step` samples
 * them this frame.
 */
#include "engine/core/RunFrame.h"

#include "engine/core/Scene.h"

namespace engine {

void RunFrame(Scene& scene, FrameInput input) {
  if (input.screenSize.x > 0.0f && input.screenSize.y > 0.0f) {
    scene.GetScreen().width = input.screenSize.x;
    scene.GetScreen().height = input.screenSize.y;
  }
  for (const PointerEvent& e : input.pointer) scene.GetPointer().Queue(e);
  scene.Step(input.dt);
}

}  // namespace engine
