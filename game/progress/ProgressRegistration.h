#pragma once

namespace game {

/// Registers the components of `game/progress` under their scene names.
void RegisterProgressComponents();

}  // namespace game
