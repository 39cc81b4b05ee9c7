/*
 * Subscribes to the game manager's boost event at start, works out the vertical angle that gives
 * the wanted horizontal one, and sizes the back plane to the view. CalcVerticalFov also sets the
 * virtual camera's pose, so it has to run before ScaleBackPlane, which measures distance from that
 * pose. The angle kept in fov is the base that FOVROutine narrows from and returns to.
 */
#include "game/camera/CameraController.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/Camera.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Scene.h"
#include "game/core/GameManager.h"
#include "game/core/UIManager.h"

namespace game {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
}  // namespace

void CameraController::Describe(engine::FieldTable<CameraController>& t) {
  t.Field("cam", &CameraController::cam)
      .Field("horizontalFovLongScreen", &CameraController::horizontalFovLongScreen)
      .Field("horizontalFovWideScreen", &CameraController::horizontalFovWideScreen)
      .Field("virtualCamera", &CameraController::virtualCamera)
      .Field("backPlane", &CameraController::backPlane)
      .Optional()
      .Field("updateFov", &CameraController::updateFov)
      .Field("widePosition", &CameraController::widePosition)
      .Field("wideRotation", &CameraController::wideRotation)
      .Field("narrowPosition", &CameraController::narrowPosition)
      .Field("narrowRotation", &CameraController::narrowRotation);
}

namespace {
// Add and Remove both get their delegate here, so they name the same method and object.
engine::Delegate<void(bool)> BoostListener(CameraController* self) {
  return engine::Delegate<void(bool)>::Bind<&CameraController::ForceFOV>(self);
}
}  // namespace

void CameraController::OnDestroy() {
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->OnForceFX.Remove(BoostListener(this));
}

void CameraController::Start() {
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->OnForceFX.Add(BoostListener(this));
  const engine::Screen& screen = GetScene().GetScreen();
  _screenWidth = screen.width;
  _screenHeight = screen.height;
  if (cam == nullptr || virtualCamera == nullptr) return;
  if (cam->orthographic) {
    // On a 1080 by 1920 screen the factor is 1920 / 1080 / 1.33, about 1.34.
    cam->orthographicSize *= _screenHeight / _screenWidth / 1.33f;
  } else {
    cam->fieldOfView = CalcVerticalFov(cam->Aspect());
  }
  fov = CalcVerticalFov(cam->Aspect());
  virtualCamera->fieldOfView = fov;
  ScaleBackPlane();
}

float CameraController::CalcVerticalFov(float aspectRatio) {
  const UIManager* ui = UIManager::Instance(GetScene());
  const float p = ui != nullptr ? ui->CameraFOVPercent() : UIManager::FovPercentForAspect(aspectRatio);
  const float t = std::clamp(p, 0.0f, 1.0f);
  const float h = horizontalFovLongScreen + (horizontalFovWideScreen - horizontalFovLongScreen) * t;
  if (virtualCamera != nullptr) {
    engine::Transform& pose = virtualCamera->GetTransform();
    if (p >= 0.5f) {
      pose.SetPosition(widePosition);
      pose.SetEulerAngles(wideRotation);
    } else {
      pose.SetPosition(narrowPosition);
      pose.SetEulerAngles(narrowRotation);
    }
  }
  // With a horizontal angle of 24 degrees and an aspect of 0.5, the tangent of 12 degrees is
  // 0.2126, doubled by the division to 0.4251, whose arctangent is 23.03 degrees: about 46.1
  // vertically.
  return 2.0f * std::atan(std::tan(h * kDegToRad * 0.5f) / aspectRatio) * kRadToDeg;
}

void CameraController::ScaleBackPlane() {
  if (backPlane == nullptr || cam == nullptr || virtualCamera == nullptr) return;
  const float d = backPlane->GetTransform().Position().z - virtualCamera->GetTransform().Position().z;
  // The visible height at that distance: 100 units at 60 degrees give about 115.5, so the z scale
  // is 23.1.
  const float s = d * 2.0f * std::tan(cam->fieldOfView * 0.5f * kDegToRad);
  backPlane->GetTransform().SetLocalScale({s * cam->Aspect() * 0.2f, 1.0f, s * 0.2f});
}

void CameraController::ForceFOV(bool zoom) {
  // Set before the routine starts, so one still running the other way fails its loop test and
  // stops.
  _isZoomed = zoom;
  StartRoutine(FOVROutine(zoom));
}

engine::Routine CameraController::FOVROutine(bool zoom) {
  // Start subscribes before it checks the cameras, so a boost can get here without one.
  if (virtualCamera == nullptr) co_return;
  const float target = fov - 2.0f;
  if (zoom) {
    // At 5 degrees a second the 2 degrees take about 0.4 s; the test comes before the step, so the
    // last one can pass the limit by up to one frame's change.
    while (virtualCamera->fieldOfView > target && _isZoomed) {
      co_await engine::WaitSeconds(DeltaTime());
      virtualCamera->fieldOfView -= 5.0f * DeltaTime();
    }
  } else {
    while (virtualCamera->fieldOfView < fov && !_isZoomed) {
      co_await engine::WaitSeconds(DeltaTime());
      virtualCamera->fieldOfView += 5.0f * DeltaTime();
    }
  }
}

void CameraController::OnDesignChange() {
  if (!updateFov) return;
  updateFov = false;
  if (cam == nullptr || virtualCamera == nullptr) return;
  virtualCamera->fieldOfView = CalcVerticalFov(cam->Aspect());
  ScaleBackPlane();
}

}  // namespace game
