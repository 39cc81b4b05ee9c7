#pragma once

namespace game {

/// Registers the components of `game/core` under their scene names.
void RegisterCoreComponents();

}  // namespace game
