#pragma once

namespace game {

/// Registers "TipsManager" and "GamePlayHand" with the component registry.
void RegisterTipsComponents();

}  // namespace game
