#include "game/core/GameContext.h"

#include "engine/core/Scene.h"
#include "game/core/Settings.h"

namespace game {

GameContext::GameContext() = default;
GameContext::~GameContext() = default;

GameContext& GameContext::Of(engine::Scene& scene) { return scene.State<GameContext>(); }

GameContext* GameContext::Find(const engine::Scene& scene) { return scene.FindState<GameContext>(); }

std::int32_t GameContext::IncomePercent(const engine::Scene& scene) {
  const GameContext* context = Find(scene);
  return context != nullptr ? context->incomePercent : 0;
}

GameContext::Registration& GameContext::Registered(const void* key) {
  for (Keyed& k : _registered) {
    if (k.key == key) return k.registration;
  }
  return _registered.emplace_back(Keyed{key, {}}).registration;
}

}  // namespace game
