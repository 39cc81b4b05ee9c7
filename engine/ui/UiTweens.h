#pragma once

#include <glm/glm.hpp>

#include "engine/tween/Tween.h"

namespace engine {

class Graphic;
class RectTransform;

/// Tween kinds for interface elements. Rectangle tweens have the element's object as target, like
/// transform tweens, so `KillTweens(rect)` stops a bounce and a move alike; colour tweens have the
/// graphic itself as target.
Tween& DoAnchorPos(RectTransform& rect, glm::vec2 end, float duration);
Tween& DoAnchorPosY(RectTransform& rect, float end, float duration);
Tween& DoSizeDelta(RectTransform& rect, glm::vec2 end, float duration);
Tween& DoScale(RectTransform& rect, float end, float duration);
Tween& DoColor(Graphic& graphic, glm::vec4 end, float duration);
Tween& DoFade(Graphic& graphic, float alpha, float duration);

void KillTweens(RectTransform& rect);
void KillTweens(Graphic& graphic);

}  // namespace engine
