/*
 * Reaches one game's shared state through its scene. The static getters go through Find, which
 * creates nothing, so a scene without a context reads as a fresh game: 0 percent and town 1. Of
 * makes the context when it is missing, and Registered searches a list by key address, adding an
 * empty entry on a miss.
 */
#include "game/core/GameContext.h"

#include <algorithm>
#include <limits>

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

double GameContext::TownBonusPercent(const engine::Scene& scene) {
  const GameContext* context = Find(scene);
  return context != nullptr ? context->townBonusPercent : 0.0;
}

float GameContext::WithTownBonus(const engine::Scene& scene, float income) {
  const double percent = TownBonusPercent(scene);
  // The first town multiplies nothing: its incomes stay bit for bit what they always were.
  if (percent == 0.0) return income;
  // Worked out in double and capped before narrowing, because a double past float's range has no
  // defined conversion to float. With 50 percent, an income of 200 gives 200 * 1.5 = 300.
  const double with = static_cast<double>(income) * (1.0 + percent / 100.0);
  return static_cast<float>(std::min(with, static_cast<double>(std::numeric_limits<float>::max())));
}

std::int32_t GameContext::TownNumber(const engine::Scene& scene) {
  const GameContext* context = Find(scene);
  return context != nullptr ? context->townNumber : 1;
}

GameContext::Registration& GameContext::Registered(const void* key) {
  for (Keyed& k : _registered) {
    if (k.key == key) return k.registration;
  }
  return _registered.emplace_back(Keyed{key, {}}).registration;
}

}  // namespace game
