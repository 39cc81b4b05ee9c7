#pragma once

#include <functional>
#include <optional>

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Data.h"
#include "game/core/Singleton.h"

namespace engine {
class HorizontalLayoutGroup;
class RectTransform;
class VirtualCamera;
}  // namespace engine

namespace game {

class SaveManager;
class Unit;
class UpgradeButton;
class Van;
class VanButton;

/// Owns the five service units and their buttons: unlocks the units in the order lawnmower,
/// postman, biker, taxi (each button, on switching to its upgrade face, enables the next),
/// restores and saves them, runs the van's 150 s cooldown, zooms onto a unit just bought and
/// sums the town's money per second.
class UnitController : public engine::Component, public Singleton<UnitController> {
 public:
  static constexpr float kVanCooldown = 150.0f;
  static constexpr int kZoomPriority = 11;
  static constexpr int kZoomBackPriority = 9;

  Unit* lawnmower = nullptr;
  Unit* postman = nullptr;
  Unit* biker = nullptr;
  Unit* taxi = nullptr;
  Van* van = nullptr;
  UpgradeButton* lawnmowerButton = nullptr;
  UpgradeButton* postmanButton = nullptr;
  UpgradeButton* bikerButton = nullptr;
  UpgradeButton* taxiButton = nullptr;
  VanButton* vanButton = nullptr;
  engine::HorizontalLayoutGroup* layout = nullptr;
  /// Announces new services once the taxi is bought; starts at scale 0.
  engine::RectTransform* newServicesText = nullptr;
  /// The close-up camera of a purchase; aims at `zoomPoint`.
  engine::VirtualCamera* zoomCamera = nullptr;
  engine::WorldObject* zoomPoint = nullptr;
  /// The whole button panel, hidden during a zoom; rests at scale 0.9.
  engine::RectTransform* buttons = nullptr;

  static void Describe(engine::FieldTable<UnitController>& t);

  Unit* Lawnmower() const { return lawnmower; }
  Unit* Postman() const { return postman; }
  Unit* Biker() const { return biker; }
  Unit* Taxi() const { return taxi; }
  Unit* GetVan() const;

  /// Restores units and buttons; called by the game manager's load, after the map's.
  void LoadData(SaveManager& saveManager);
  /// Writes the record of every unit at level 1 or more: lawnmower, postman, biker, taxi, van.
  void SaveData(SaveManager& saveManager);
  /// Gives the van to its button and shows it; the cooldown restarts.
  void TurnOnVanButton();
  /// The town's money per second from the units (the van only during a run).
  float GetGeneralMPS() const;
  /// The purchase zoom onto `unit`; `action` runs 0.3 s in.
  void ZoomUnit(Unit& unit, std::function<void()> action);

  float VanTime() const { return _vanTime; }
  bool IsVanAvailable() const { return _isVanAvailable; }

 protected:
  void Awake() override { RegisterInstance(this); }
  void Start() override;
  void Update() override;

 private:
  void SaveUnit(Unit* unit, SaveManager& saveManager);
  void LoadUnit(Unit* unit, const std::optional<UnitData>& data, const std::function<void()>& buttonAction);
  void InitLawnmower(bool isLoad);
  void InitPostman(bool isLoad);
  void InitBiker(bool isLoad);
  void InitTaxi(bool isLoad);
  void InitVan(const std::optional<UnitData>& data);
  void EnableButton(UpgradeButton* button, Unit* unit, double price, std::function<void()> next);
  void UpdateLayout();
  static float GetMPS(const Unit* unit);
  float GetVanMPS() const;
  void VanTimer();
  void ResetVanTimer();
  engine::Routine ZoomRoutine(Unit& unit, std::function<void()> action);

  float _layoutTimer = 0.0f;
  float _vanCooldown = kVanCooldown;
  float _vanTime = kVanCooldown;
  bool _isVanAvailable = false;
};

}  // namespace game
