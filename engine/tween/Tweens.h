#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"

namespace engine {

class WorldObject;

/// The tween kinds for transforms and free values. Each one reads its start value when its delay
/// has passed and drives the value to `end` over `duration` seconds. Tweens of a transform have
/// the transform's object as their target for `KillTweens`.

Tween& DoMove(Transform& t, const glm::vec3& end, float duration);
Tween& DoLocalMove(Transform& t, const glm::vec3& end, float duration);
/// One axis (0 x, 1 y, 2 z) of the local position.
Tween& DoLocalMoveAxis(Transform& t, int axis, float end, float duration);
inline Tween& DoLocalMoveY(Transform& t, float end, float duration) { return DoLocalMoveAxis(t, 1, end, duration); }
/// World rotation to Euler angles in degrees, the shortest way.
Tween& DoRotate(Transform& t, const glm::vec3& endEuler, float duration);
Tween& DoLocalRotate(Transform& t, const glm::vec3& endEuler, float duration);
Tween& DoScale(Transform& t, const glm::vec3& end, float duration);
inline Tween& DoScale(Transform& t, float end, float duration) { return DoScale(t, glm::vec3(end), duration); }
/// A jump to `end`: linear over the ground, an arc of `height` upwards (`jumps` arcs in all).
/// Its easing is Linear unless set, so each arc peaks halfway through it in time.
Tween& DoJump(Transform& t, const glm::vec3& end, float height, int jumps, float duration);
/// A Catmull-Rom path from the current position through `waypoints`, at constant speed.
Tween& DoPath(Transform& t, std::span<const glm::vec3> waypoints, float duration);
Tween& DoPath(Transform& t, std::initializer_list<glm::vec3> waypoints, float duration);

/// Any float through a getter and a setter. `target` is the key for `KillTweens`; `owner` (may be
/// null) is the object whose destruction ends the tween.
Tween& DoFloat(TweenEngine& engine, const void* target, const WorldObject* owner, std::function<float()> get,
               std::function<void(float)> set, float end, float duration);

/// Stops every tween of the transform's object without running callbacks.
void KillTweens(Transform& t);
void KillTweens(WorldObject& o);
bool IsTweening(Transform& t);

}  // namespace engine
