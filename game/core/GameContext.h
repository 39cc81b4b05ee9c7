#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/core/SceneState.h"

namespace engine {
class Scene;
}

namespace game {

class Settings;

/// One game's shared state, owned by its scene: the registered singletons, the balance asset,
/// the income bonuses, the town's number, the first-run flag and the purchase events. Every town in a process has its
/// own, so towns run side by side and a new scene starts clean. It names no feature: a feature
/// that shares more keeps its own `engine::SceneState` beside this one.
class GameContext final : public engine::SceneState {
 public:
  /// A singleton's registration: the instance, valid while its object lives.
  struct Registration {
    void* instance = nullptr;
    std::weak_ptr<engine::LifeToken> life;
  };

  GameContext();
  ~GameContext() override;

  /// The context of `scene`'s game, made on first use.
  static GameContext& Of(engine::Scene& scene);
  /// The context of `scene`'s game, or null while nothing has used it.
  static GameContext* Find(const engine::Scene& scene);

  /// The bonus in percent on every income in `scene`'s game: 0 before anything set one.
  static std::int32_t IncomePercent(const engine::Scene& scene);
  /// The town's lasting bonus in percent (0 in the first town, or before the save was read).
  static double TownBonusPercent(const engine::Scene& scene);
  /// `income` with the town's lasting bonus: times 1 + `TownBonusPercent` / 100, and exactly
  /// `income` in the first town. The units apply it after the monument's percent, the van to its
  /// run's income, so every income and the meter carry it.
  static float WithTownBonus(const engine::Scene& scene, float income);
  /// Which town `scene`'s game is, from 1.
  static std::int32_t TownNumber(const engine::Scene& scene);

  /// The registration kept under `key` (one per singleton type), made empty on first use.
  Registration& Registered(const void* key);

  /// The balance asset; loaded on first use when nobody set one (`Settings::Of`).
  std::unique_ptr<Settings> settings;
  /// True until a saved game is found: tips show only in a game that started without a record.
  bool isFirstLoad = true;
  /// The bonus in percent on every income, in effect now (the monument's levels set it).
  std::int32_t incomePercent = 0;
  /// Which town this is (the "Town" record, read with the game record), from 1.
  std::int32_t townNumber = 1;
  /// The town's lasting bonus in percent, multiplying `incomePercent`'s (the balance's table).
  double townBonusPercent = 0.0;
  /// Raised before a unit is bought or upgraded (`Unit::OnBuyUpgrade`).
  engine::Event<> unitBuyUpgrade;
  /// Raised before a lot is bought or upgraded (`Segment::OnBuyUpgrade`).
  engine::Event<> lotBuyUpgrade;
  /// Raised once a lot, a unit's level or a monument level has been bought (the meter flashes).
  engine::Event<> bought;

 private:
  struct Keyed {
    const void* key;
    Registration registration;
  };
  /// A deque, so registrations handed out stay where they are as others are added.
  std::deque<Keyed> _registered;
};

}  // namespace game
