#pragma once

#include <glm/vec2.hpp>

namespace engine {

class Camera;
class RectTransform;

/// A screen point (pixels, origin bottom-left) as a point in `rect`'s local space (origin at its
/// pivot). Without a camera the rectangle is taken to be on a screen-overlay canvas, whose world
/// space is the screen; with one, the point is where the camera's ray through the pixel meets
/// the rectangle's plane. Returns false, leaving `local` alone, when there is no such point.
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint, const Camera* camera,
                                        glm::vec2& local);

}  // namespace engine
