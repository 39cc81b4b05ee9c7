#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Settings.h"
#include "game/core/Singleton.h"

namespace game {

class CentralObjectButton;

/// The monument at the centre of the town, with levels 0 to 8 bought with stars, each shown by
/// its own model; its percentage is added to every earning of the four upgradeable units.
///
/// The price of the next level and the bonus in force are recomputed from the level at `Init`
/// and 0.6 s after each level change, once the new model has grown in. Balance tables are read
/// through the safe accessors of `Settings`, models never past the end of `objects`.
class CentralObject : public engine::Component, public Singleton<CentralObject> {
 public:
  /// The last level; the monument is full there.
  static constexpr std::int32_t kLastLevel = Settings::kLastMonumentLevel;
  /// Seconds of each half of a model change: the old model shrinks, then the new one grows.
  static constexpr float kModelChangeTime = 0.3f;

  CentralObjectButton* button = nullptr;
  /// The models, index = level (at least 9); every one stands at scale 1, model 0 shown at start.
  std::vector<engine::Transform*> objects;

  static void Describe(engine::FieldTable<CentralObject>& t);

  /// Restores the monument at a saved level, clamped to 0..8: the crown comes up at once with
  /// the bonus in force, and model 0 gives way to the level's model.
  void LoadData(std::int32_t level);
  /// Prices, captions and the button's callback for the current level (a fresh game).
  void Init();
  std::int32_t Level() const { return _level; }
  /// The level the player owns: `Level`, or the next one from the tap that pays for it until
  /// its crown arrives. Saves write this one, with the stars it cost.
  std::int32_t PaidLevel() const { return std::max(_level, _paidLevel); }
  /// The next level has been paid for; it shows when the crown arrives (`Upgrade`).
  void PayNextLevel() { _paidLevel = std::min(_level + 1, kLastLevel); }
  /// The last level has been bought.
  bool IsFull() const { return _level > kLastLevel - 1; }
  /// The model shown now (null when `objects` is empty).
  engine::Transform* CurrentObject() const { return _currentObject; }

  /// The income bonus in percent in effect now in `scene`'s game (0 without a monument).
  static std::int32_t Percent(const engine::Scene& scene);
  /// The star price of the next level in `scene`'s game.
  static std::int32_t Price(const engine::Scene& scene);
  /// Sets the bonus in force without a monument (tests of the units).
  static void SetPercent(engine::Scene& scene, std::int32_t percent);
  /// The caption "+{0}%" for a percentage.
  static std::string PercentText(std::int32_t percent);

 protected:
  void Awake() override { RegisterInstance(this); }

 private:
  /// One level up; the button runs it when the crown has reached the speed meter.
  void Upgrade();
  /// The old model shrinks away (0.3 s), then the current level's model grows in (0.3 s); then
  /// the price, the bonus and the button follow the level.
  void ChangeModel();
  void ShowLevelModel();
  void ApplyLevel();
  void UpdatePrice();
  void UpdatePercent();
  std::int32_t GetPercent(std::int32_t level) const;
  /// The model's breathing: back to scale 1, then a stretch of 0.05 in y and back, for ever.
  void Bounce();
  /// The model of `level`, the last one past the end, null when there is none.
  engine::Transform* Model(std::int32_t level) const;

  engine::Transform* _currentObject = nullptr;
  std::int32_t _level = 0;
  std::int32_t _paidLevel = 0;
};

}  // namespace game
