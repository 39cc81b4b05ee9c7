#include "game/core/GameManager.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/render/ParticleEffect.h"
#include "game/camera/CameraController.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/UnitController.h"

namespace game {

void GameManager::Describe(engine::FieldTable<GameManager>& t) {
  t.Field("cameraController", &GameManager::cameraController)
      .Field("saveManager", &GameManager::saveManager)
      .Field("backgroundForceFX", &GameManager::backgroundForceFX);
}

bool GameManager::IsHeldOnTown() const {
  engine::Scene& scene = GetScene();
  // The interface is hit-tested only while the pointer is held.
  return scene.GetPointer().Held() && !UIManager::IsPointerOverUIObject(scene);
}

bool GameManager::IsForced() const { return IsHeldOnTown(); }

void GameManager::Awake() { RegisterInstance(this); }

void GameManager::Start() {
  if (!IsInstance(this)) return;
  LoadData();
}

void GameManager::Update() {
  if (!IsInstance(this)) return;
  const bool onTown = IsHeldOnTown();
  if (onTown && !_isForceFXEnabled) {
    _godraysTime += DeltaTime();
    if (_godraysTime >= kForceFxDelay) {
      _godraysTime = 0.0f;
      if (cameraController != nullptr) cameraController->ForceFOV(true);
      _isForceFXEnabled = true;
      if (backgroundForceFX != nullptr) backgroundForceFX->Play();
    }
  }
  if (onTown) return;
  _godraysTime = 0.0f;
  if (_isForceFXEnabled) {
    if (cameraController != nullptr) cameraController->ForceFOV(false);
    _isForceFXEnabled = false;
    if (backgroundForceFX != nullptr) backgroundForceFX->Stop();
  }
}

void GameManager::OnDestroy() {
  // A duplicate that is going away must not overwrite the real game's save, and neither may a
  // manager that never finished loading it (`SaveData` checks).
  if (IsInstance(this)) SaveData();
}

void GameManager::AddMoney(double money) {
  _money += money;
  if (OnMoneyUpdate.HasListeners()) OnMoneyUpdate.Raise();
  SaveData();
}

void GameManager::AddStars(std::int32_t count) {
  _stars += count;
  if (OnStarsUpdate.HasListeners()) OnStarsUpdate.Raise();
  SaveData();
}

void GameManager::SaveData() {
  if (saveManager == nullptr || !_loaded) return;
  const CentralObject* monument = CentralObject::Instance(GetScene());
  const MapController* map = MapController::Instance(GetScene());
  if (map != nullptr) {
    map->GetSegmentsLevels(_segmentsLevels);
  } else {
    _segmentsLevels.clear();
  }
  saveManager->SaveGameData(_money, _stars, monument != nullptr ? monument->PaidLevel() : 0, _segmentsLevels);
  if (UnitController* units = UnitController::Instance(GetScene())) units->SaveData(*saveManager);
}

void GameManager::LoadData() {
  if (saveManager == nullptr) return;
  if (MapController* map = MapController::Instance(GetScene())) map->LoadData(*saveManager);
  if (UnitController* units = UnitController::Instance(GetScene())) units->LoadData(*saveManager);
  CentralObject* monument = CentralObject::Instance(GetScene());
  if (saveManager->IsData()) {
    if (monument != nullptr) monument->LoadData(std::max(saveManager->CentralObjectLevel(), 0));
    AddMoney(saveManager->Money());
    AddStars(saveManager->Stars());
  } else {
    if (monument != nullptr) monument->Init();
    const Settings& settings = Settings::Of(GetScene());
    AddMoney(settings.baseMoney);
    AddStars(settings.baseStars);
  }
  _loaded = true;
  SaveData();
}

}  // namespace game
