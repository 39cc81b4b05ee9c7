#pragma once

#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "game/neighbourhood/Segment.h"

namespace game {

/// The lot `object` belongs to: the `Segment` on `object` or on its nearest ancestor that has
/// one; null when none does (a collider placed outside every lot).
inline Segment* SegmentOf(const engine::WorldObject& object) {
  for (const engine::Transform* t = &object.GetTransform(); t != nullptr; t = t->Parent()) {
    if (Segment* segment = t->Object().GetComponent<Segment>()) return segment;
  }
  return nullptr;
}

}  // namespace game
