#include "platform/gles3/InterfaceRenderer.h"

namespace platform::gles3 {

bool InterfaceRenderer::Init() { return true; }

void InterfaceRenderer::Draw(engine::Scene&, glm::vec2) {}

void InterfaceRenderer::DrawWorldLabels(engine::Scene&, const engine::Camera&) {}

}  // namespace platform::gles3
