#pragma once

#include <string_view>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"
#include "game/units/Unit.h"

namespace engine {
class Label;
class WorldObject;
}  // namespace engine

namespace game {

/// The timed bonus unit, never bought: each tap of its button sends it on a 15 s run that pays
/// the level's van income every 0.3 s (no lot factor, no monument percentage), gives a star
/// every 4 s and squashes and stretches. At the end it shrinks away, its level (the count of
/// finished runs, 0 to 7) rises, the game saves and, while runs are left, the button returns.
/// The level also picks the run's model. Between runs the van's object is inactive.
class Van : public Unit {
 public:
  /// Seconds a run lasts, in plain frame time (the boost does not shorten it).
  static constexpr float kRunTime = 15.0f;
  /// Seconds between payouts.
  static constexpr float kPayoutInterval = 0.3f;
  /// Seconds between stars.
  static constexpr float kStarInterval = 4.0f;
  /// The level after the last run; the van never runs past it.
  static constexpr std::int32_t kLastRunLevel = 6;

  /// Shown while the boost is held during a run.
  engine::WorldObject* forceFX = nullptr;
  /// Pop-up labels on the interface canvas; each payout uses one picked at random.
  std::vector<engine::Label*> texts;
  /// One model per level, index = level, for levels 0 to 6.
  std::vector<engine::WorldObject*> vanModels;

  static void Describe(engine::FieldTable<Van>& t);

  std::string_view KindName() const override { return "Van"; }
  /// The van has no upgrades: 0.
  double GetMod() const override { return 0.0; }
  /// Twice the level's van income; counted by the unit controller only during a run.
  float GetMPS() const override;
  /// Begins a run with the level's model.
  void Spawn(bool isLoad) override;
  /// Restores a saved van hidden at its level and path position; no run is resumed.
  void Load(std::int32_t level, double position) override;

  /// A run is in progress (until its clock reaches 15 s).
  bool IsActive() const { return _isActive; }
  bool IsForceFXEnabled() const { return _isForceFXEnabled; }
  /// Seconds since the run began.
  float RunTime() const { return _time; }

 protected:
  void Start() override;
  void Update() override;

  void UpdatePrice() override {}
  void UpdateIncome() override;
  /// Price, income and trail, only while runs are left.
  void UpdateUnitInfo() override;
  /// The base pop-up on one of `texts` picked at random; no pop-up without labels.
  void ShowText(float income, const glm::vec3& pos, float duration) override;

 private:
  /// The model of `_level`: its entry in `vanModels`, the last one past the end; null when
  /// there is no model to show.
  engine::WorldObject* ModelForLevel() const;
  void Bounce();
  void EndRun();
  engine::Routine VanRoutine();

  float _time = 0.0f;
  float _starTime = 0.0f;
  bool _isActive = false;
  bool _isForceFXEnabled = false;
};

}  // namespace game
