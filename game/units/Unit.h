#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/scene/FieldTable.h"
#include "game/core/GameContext.h"
#include "game/core/Settings.h"

namespace engine {
class Label;
class ParticleEffect;
class PathFollower;
class Trail;
}  // namespace engine

namespace game {

class StarsController;

/// The abstract service unit: a component on a world object that a path follower drives round a
/// closed path. The base owns what all kinds share: the level and the price, income and
/// multiplier derived from it, buying and upgrading, restoring from the save, the grow-in, the
/// follow speed from the global speed, the boost trail, the income pop-up, the monument's bonus
/// and the money per second the meter adds up. Each kind decides when it earns and how much.
class Unit : public engine::Component {
 public:
  /// Raised by `Upgrade` before the level rises (the four upgradeable kinds only).
  static engine::Event<>& OnBuyUpgrade(engine::Scene& scene) { return GameContext::Of(scene).unitBuyUpgrade; }

  engine::PathFollower* follower = nullptr;
  /// The visible model; scaled on spawn and followed by the zoom camera.
  engine::Transform* body = nullptr;
  /// The income pop-up on the interface canvas; hidden between pop-ups.
  engine::Label* incomeText = nullptr;
  /// Played on every level-up.
  engine::ParticleEffect* fx = nullptr;
  /// The stars this unit gives (the van only).
  StarsController* starsController = nullptr;
  /// The boost streak; a unit without one skips all trail handling.
  engine::Trail* trail = nullptr;

  /// The base fields of every unit kind, for the kinds' own tables.
  template <class T>
  static void DescribeUnit(engine::FieldTable<T>& t) {
    t.Append(UnitFields());
  }
  static std::vector<engine::FieldInfo> UnitFields();

  /// The class name of the unit's kind: its key in `kChainUnits` (or the van's), under which its
  /// save record is stored and its balance block is named.
  virtual std::string_view KindName() const = 0;

  double Price() const { return _price; }
  float Income() const { return _income; }
  std::int32_t Level() const { return _level; }
  engine::Transform* Body() const { return body; }
  /// The follower's position along the path, a fraction 0..1.
  double SplinePosition() const;
  float Speed() const { return _speed; }
  bool IsTrailForced() const { return _isForced; }

  /// The multiplier of base income shown on the unit's upgrade button (a chain unit's: its
  /// balance block's i × L + 1).
  virtual double GetMod() const;
  /// Money per second for the speed meter: one earning per bought lot per lap.
  virtual float GetMPS() const;
  /// The grow-in: `body` from nothing to full size over 0.5 s; a purchase (not a load) saves.
  virtual void Spawn(bool isLoad);
  /// Restores the unit from its saved level and path position, without saving.
  virtual void Load(std::int32_t level, double position);

  /// `_transform` = the unit's own transform.
  void Init();
  /// Buys or upgrades by one level: raises `OnBuyUpgrade`, levels up, saves. The caller has
  /// already taken the price.
  void Upgrade();
  /// `income` plus the monument's percentage of it, in single precision, times the town's lasting
  /// bonus (`GameContext::WithTownBonus`, nothing in the first town).
  float GetIncomeWithPercent(float income) const;
  /// The amount for an earning at a lot of `lotLevel`: the house factor above level 1, then the
  /// monument's percentage.
  float LotIncome(std::int32_t lotLevel) const;

 protected:
  /// A chain unit's price of the next level and income at this one, from its balance block.
  virtual void UpdatePrice();
  virtual void UpdateIncome();
  /// Price, income and trail from the current level and the boost.
  virtual void UpdateUnitInfo();
  /// The follow speed from the global speed.
  virtual void UpdateSpeed();
  /// The income pop-up: "+" and the money text, 2 units above `pos`, rising 100 canvas units
  /// over `duration` seconds and then hidden.
  virtual void ShowText(float income, const glm::vec3& pos, float duration);

  void LevelUp();
  /// Credits money through the game manager.
  void AddMoney(float income);
  /// One star from this unit's stars controller.
  void AddStar();
  /// Shows `label` as the pop-up of `income` over `pos` (shared by the van's many labels).
  void ShowPopUp(engine::Label& label, float income, const glm::vec3& pos, float duration);

  engine::Transform* _transform = nullptr;
  std::int32_t _level = 0;
  float _speed = 0.0f;
  double _price = 0.0;
  float _income = 0.0f;
  bool _isForced = false;

 private:
  void UpdateTrail();

  /// The pop-up text of the last income shown, formatted again only when the income changes.
  std::string _popUpText;
  float _popUpIncome = 0.0f;
  bool _hasPopUpText = false;
};

}  // namespace game
