#pragma once

#include <cstdint>
#include <memory>
#include <tuple>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/core/SceneState.h"

namespace engine {
class Scene;
}

namespace game {

class CentralObject;
class GameManager;
class MapController;
class Settings;
class TipsManager;
class UIManager;
class UnitController;

/// One game's shared state, owned by its scene: the registered singletons, the balance asset,
/// the monument's price and bonus, the first-run flag and the purchase events. Every town in a
/// process has its own, so towns run side by side and a new scene starts clean.
class GameContext final : public engine::SceneState {
 public:
  /// A singleton's registration: the instance, valid while its object lives.
  template <class T>
  struct Registration {
    T* instance = nullptr;
    std::weak_ptr<engine::LifeToken> life;
  };

  GameContext();
  ~GameContext() override;

  /// The context of `scene`'s game, made on first use.
  static GameContext& Of(engine::Scene& scene);
  /// The context of `scene`'s game, or null while nothing has used it.
  static GameContext* Find(const engine::Scene& scene);

  template <class T>
  Registration<T>& Registered() {
    return std::get<Registration<T>>(_registered);
  }

  /// The balance asset; loaded on first use when nobody set one (`Settings::Of`).
  std::unique_ptr<Settings> settings;
  /// True until a saved game is found: tips show only in a game that started without a record.
  bool isFirstLoad = true;
  /// The star price of the monument's next level.
  std::int32_t monumentPrice = 0;
  /// The monument's income bonus in percent in effect now.
  std::int32_t monumentPercent = 0;
  /// Raised before a unit is bought or upgraded (`Unit::OnBuyUpgrade`).
  engine::Event<> unitBuyUpgrade;
  /// Raised before a lot is bought or upgraded (`Segment::OnBuyUpgrade`).
  engine::Event<> lotBuyUpgrade;

 private:
  std::tuple<Registration<GameManager>, Registration<UIManager>, Registration<MapController>,
             Registration<UnitController>, Registration<CentralObject>, Registration<TipsManager>>
      _registered;
};

}  // namespace game
