/*
 * Merges the hits of the registered raycasters into one list, top-most first, and turns a press
 * and a release into a button click. RaycastAll feeds both PointerHits, which caches its list by
 * frame number, and ButtonAt, which InterfaceEvents calls at the press and again at the release.
 * ObjectRemoved drops the raycasters and the pressed button that belong to the removed object.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/ui/Button.h"

namespace engine {

void EventSystem::AddRaycaster(Raycaster* r) {
  if (std::find(_raycasters.begin(), _raycasters.end(), r) == _raycasters.end()) _raycasters.push_back(r);
}

void EventSystem::RemoveRaycaster(Raycaster* r) { std::erase(_raycasters, r); }

std::vector<HitResult> EventSystem::RaycastAll(glm::vec2 screenPoint) const {
  std::vector<HitResult> hits;
  RaycastAll(screenPoint, hits);
  return hits;
}

void EventSystem::RaycastAll(glm::vec2 screenPoint, std::vector<HitResult>& out) const {
  out.clear();
  for (Raycaster* r : _raycasters) r->Raycast(screenPoint, out);
  // A stable insertion sort: few hits, and no buffer to allocate.
  const auto above = [](const HitResult& a, const HitResult& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.distance < b.distance;
  };
  for (std::size_t i = 1; i < out.size(); ++i) {
    const HitResult hit = out[i];
    std::size_t j = i;
    // The comparison is strict, so equal hits keep the order they were appended in: orders 1000,
    // 1002, 1000 at equal distance become 1002 followed by the two 1000s as they stood.
    for (; j > 0 && above(hit, out[j - 1]); --j) out[j] = out[j - 1];
    out[j] = hit;
  }
}

const std::vector<HitResult>& EventSystem::PointerHits() {
  if (!_hasPointerHits || _pointerHitsFrame != _scene.FrameCount()) {
    RaycastAll(_scene.GetPointer().Position(), _pointerHits);
    _pointerHitsFrame = _scene.FrameCount();
    _hasPointerHits = true;
  }
  return _pointerHits;
}

Button* EventSystem::ButtonAt(glm::vec2 screenPoint) const {
  const std::vector<HitResult> hits = RaycastAll(screenPoint);
  if (hits.empty() || hits.front().object == nullptr) return nullptr;
  // Only the first hit is followed, so a graphic with no live button on it or above it in the
  // hierarchy blocks the buttons drawn behind it.
  for (Transform* t = &hits.front().object->GetTransform(); t != nullptr; t = t->Parent()) {
    if (Button* b = t->Object().GetComponent<Button>(); b != nullptr && b->IsLive()) return b;
  }
  return nullptr;
}

void EventSystem::InterfaceEvents() {
  const Pointer& pointer = _scene.GetPointer();
  if (pointer.PressedThisFrame()) {
    _pressed = ButtonAt(pointer.PressPosition());
    _pressedObject = _pressed != nullptr ? _pressed->Object().GetHandle() : Handle<WorldObject>();
  }
  if (pointer.ReleasedThisFrame()) {
    Button* pressed = _pressedObject ? _pressed : nullptr;
    // The press is forgotten before Click runs, so listeners see no press pending, and a release
    // elsewhere ends it too.
    _pressed = nullptr;
    _pressedObject = {};
    if (pressed != nullptr && pressed->IsLive() && ButtonAt(pointer.ReleasePosition()) == pressed) pressed->Click();
  }
}

void EventSystem::ObjectRemoved(WorldObject& object) {
  std::erase_if(_raycasters, [&](Raycaster* r) {
    // Raycaster and Component are separate bases, so this casts across the object; a raycaster
    // that is no component gives null and stays registered.
    auto* c = dynamic_cast<Component*>(r);
    return c != nullptr && &c->Object() == &object;
  });
  if (_pressed != nullptr && &_pressed->Object() == &object) {
    _pressed = nullptr;
    _pressedObject = {};
  }
}

}  // namespace engine
