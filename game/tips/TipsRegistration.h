#pragma once

namespace game {

/// Registers the components of `game/tips` under their scene names.
void RegisterTipsComponents();

}  // namespace game
