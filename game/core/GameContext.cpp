/*
 * Fetches a game's shared state from its scene: `Of` may create it, `Find` only looks.
 */
#include "game/core/GameContext.h"

#include "engine/core/Scene.h"
#include "game/core/Settings.h"

namespace game {

// Defaulted here, where `Settings` is a complete type, because destroying the
// `unique_ptr<Settings>` member needs it.
GameContext::GameContext() = default;
GameContext::~GameContext() = default;

GameContext& GameContext::Of(engine::Scene& scene) { return scene.State<GameContext>(); }

GameContext* GameContext::Find(const engine::Scene& scene) { return scene.FindState<GameContext>(); }

}  // namespace game
