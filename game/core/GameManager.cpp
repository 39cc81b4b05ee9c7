#include "game/core/GameManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/render/ParticleEffect.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"

namespace game {

namespace {
/// Set once, before any town loads, and only read after that.
SaveOrder gSaveOrder;

std::int32_t AddCount(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, 0, kMaxStars));
}
}  // namespace

void GameManager::UseSaveOrder(const SaveOrder& order) { gSaveOrder = order; }

void GameManager::Describe(engine::FieldTable<GameManager>& t) {
  t.Field("saveManager", &GameManager::saveManager).Field("backgroundForceFX", &GameManager::backgroundForceFX);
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
      if (OnForceFX.HasListeners()) OnForceFX.Raise(true);
      _isForceFXEnabled = true;
      if (backgroundForceFX != nullptr) backgroundForceFX->Play();
    }
  }
  if (onTown) return;
  _godraysTime = 0.0f;
  if (_isForceFXEnabled) {
    if (OnForceFX.HasListeners()) OnForceFX.Raise(false);
    _isForceFXEnabled = false;
    if (backgroundForceFX != nullptr) backgroundForceFX->Stop();
  }
}

void GameManager::OnDestroy() {
  // A duplicate that is going away must not overwrite the real game's save, and neither may a
  // manager that never finished loading it (`SaveData` checks).
  if (IsInstance(this)) SaveData();
}

void GameManager::AddMoney(double money) { AddMoney(money, false); }

void GameManager::AddIncome(double money) { AddMoney(money, true); }

void GameManager::AddMoney(double money, bool soon) {
  // An amount that is not a number would leave the player's money not a number for good.
  if (!std::isnan(money)) _money = std::min(_money + money, kMaxMoney);
  if (OnMoneyUpdate.HasListeners()) OnMoneyUpdate.Raise();
  SaveData(soon);
}

void GameManager::AddStars(std::int32_t count) {
  _stars = AddCount(_stars, count);
  if (OnStarsUpdate.HasListeners()) OnStarsUpdate.Raise();
  SaveData();
}

void GameManager::StarThrown() {
  _starsInTown = AddCount(_starsInTown, 1);
  SaveData();
}

void GameManager::StarPickedUp() {
  _starsInTown = AddCount(_starsInTown, -1);
  AddStars(1);
}

void GameManager::SaveData() { SaveData(false); }

void GameManager::SaveData(bool soon) {
  if (saveManager == nullptr || !_loaded) return;
  _segmentsLevels.clear();
  const std::int32_t monumentLevel = gSaveOrder.record != nullptr ? gSaveOrder.record(GetScene(), _segmentsLevels) : 0;
  saveManager->SetSavingSoon(soon);
  saveManager->SaveGameData(_money, _stars, _starsInTown, monumentLevel, _segmentsLevels);
  if (gSaveOrder.saveAfter != nullptr) gSaveOrder.saveAfter(GetScene(), *saveManager);
  saveManager->SetSavingSoon(false);
}

void GameManager::LoadData() {
  if (saveManager == nullptr) return;
  if (gSaveOrder.load != nullptr) gSaveOrder.load(GetScene(), *saveManager, saveManager->IsData());
  if (saveManager->IsData()) {
    AddMoney(saveManager->Money());
    // Stars left lying in the town when the game ended are given back here rather than thrown
    // again: the town they lay in (a lot, a van's route) may not be the one that loads.
    AddStars(AddCount(saveManager->Stars(), saveManager->StarsInTown()));
  } else {
    const Settings& settings = Settings::Of(GetScene());
    AddMoney(settings.baseMoney);
    AddStars(settings.baseStars);
  }
  _loaded = true;
  SaveData();
}

}  // namespace game
