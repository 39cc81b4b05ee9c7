/*
 * Drives the main camera from the virtual cameras: each Late call updates the live ones, picks a
 * winner and writes its position, rotation and field of view to the main camera, easing over when
 * the winner changes. The lists hold plain pointers, so a camera must be taken out through
 * Untrack, RemoveCamera or ObjectRemoved before it is destroyed.
 */
#include "engine/camera/CameraRig.h"

#include <algorithm>

#include <glm/common.hpp>

#include "engine/camera/Camera.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"

namespace engine {

namespace {

CameraPose Blend(const CameraPose& from, const CameraPose& to, float weight) {
  // q and -q are the same rotation; pick the sign that turns the short way.
  const glm::quat target = glm::dot(from.rotation, to.rotation) < 0.0f ? -to.rotation : to.rotation;
  return {glm::mix(from.position, to.position, weight), glm::normalize(glm::slerp(from.rotation, target, weight)),
          glm::mix(from.fieldOfView, to.fieldOfView, weight)};
}

}  // namespace

void CameraRig::Late() {
  for (Entry& e : _virtualCameras) {
    if (e.live && e.camera->IsLive()) e.camera->UpdatePose();
  }

  VirtualCamera* next = PickVirtualCamera();
  if (next == nullptr) {
    _active = nullptr;
    _blending = false;
    return;
  }
  Camera* main = Camera::Main(_scene);
  // Returning before _active changes means the switch is still noticed once a main camera exists.
  if (main == nullptr) return;
  Transform& view = main->GetTransform();

  if (next != _active) {
    // The very first pick cuts straight to its pose. Later changes blend, even after a spell with
    // no virtual camera, since _hasPicked stays true.
    _blending = _hasPicked;
    if (_blending) {
      // Starting from the view as it stands, not from the previous virtual camera, lets a switch
      // in mid-blend continue without a jump.
      _blendFrom = {view.Position(), view.Rotation(), main->fieldOfView};
      _blendElapsed = 0.0;
    }
    _active = next;
    _hasPicked = true;
  }

  CameraPose pose{next->Position(), next->Rotation(), next->fieldOfView};
  if (_blending) {
    _blendElapsed += static_cast<double>(_scene.DeltaTime());
    if (TimeReached(_blendElapsed, kBlendSeconds)) {
      _blending = false;
    } else {
      // The target pose is read afresh each frame, so the blend follows a moving camera.
      pose = Blend(_blendFrom, pose, Evaluate(kBlendEase, BlendProgress()));
    }
  }
  view.SetPosition(pose.position);
  view.SetRotation(pose.rotation);
  main->fieldOfView = pose.fieldOfView;
}

VirtualCamera* CameraRig::PickVirtualCamera() const {
  const Entry* best = nullptr;
  for (const Entry& e : _virtualCameras) {
    if (!e.live || !e.camera->IsLive()) continue;
    // Equal priorities go to the latest enabled: with stamps 3 and 7, 7 wins.
    if (best == nullptr || e.camera->priority > best->camera->priority ||
        (e.camera->priority == best->camera->priority && e.enabledAt > best->enabledAt)) {
      best = &e;
    }
  }
  return best != nullptr ? best->camera : nullptr;
}

float CameraRig::BlendProgress() const {
  if (!_blending) return 1.0f;
  return static_cast<float>(std::clamp(_blendElapsed / static_cast<double>(kBlendSeconds), 0.0, 1.0));
}

// The object and its components must still be alive here, because every comparison calls Object()
// on them. Other cameras that follow or look at the object lose that target but stay tracked.
void CameraRig::ObjectRemoved(WorldObject& object) {
  for (Entry& e : _virtualCameras) {
    VirtualCamera& v = *e.camera;
    if (v.follow != nullptr && &v.follow->Object() == &object) v.follow = nullptr;
    if (v.lookAt != nullptr && &v.lookAt->Object() == &object) v.lookAt = nullptr;
  }
  std::erase_if(_virtualCameras, [&](const Entry& e) { return &e.camera->Object() == &object; });
  std::erase_if(_cameras, [&](const Camera* c) { return &c->Object() == &object; });
  if (_active != nullptr && &_active->Object() == &object) _active = nullptr;
}

void CameraRig::AddCamera(Camera& camera) {
  if (std::find(_cameras.begin(), _cameras.end(), &camera) == _cameras.end()) _cameras.push_back(&camera);
}

void CameraRig::RemoveCamera(Camera& camera) { std::erase(_cameras, &camera); }

// The reference points into the vector, so adding or erasing an entry can invalidate it.
CameraRig::Entry& CameraRig::EntryFor(VirtualCamera& camera) {
  for (Entry& e : _virtualCameras) {
    if (e.camera == &camera) return e;
  }
  return _virtualCameras.emplace_back(Entry{&camera});
}

void CameraRig::Track(VirtualCamera& camera) { EntryFor(camera); }

void CameraRig::Untrack(VirtualCamera& camera) {
  std::erase_if(_virtualCameras, [&](const Entry& e) { return e.camera == &camera; });
  if (_active == &camera) _active = nullptr;
}

void CameraRig::SetLive(VirtualCamera& camera, bool live) {
  Entry& e = EntryFor(camera);
  e.live = live;
  // Going live again takes a new stamp, which moves the camera ahead of its equals.
  if (live) e.enabledAt = _nextEnable++;
}

}  // namespace engine
