#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Scene.h"

namespace engine {

void EventSystem::AddRaycaster(Raycaster* r) {
  if (std::find(_raycasters.begin(), _raycasters.end(), r) == _raycasters.end()) _raycasters.push_back(r);
}

void EventSystem::RemoveRaycaster(Raycaster* r) { std::erase(_raycasters, r); }

std::vector<HitResult> EventSystem::RaycastAll(glm::vec2 screenPoint) const {
  std::vector<HitResult> hits;
  for (Raycaster* r : _raycasters) r->Raycast(screenPoint, hits);
  std::stable_sort(hits.begin(), hits.end(), [](const HitResult& a, const HitResult& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.distance < b.distance;
  });
  return hits;
}

void EventSystem::InterfaceEvents() {}

}  // namespace engine
