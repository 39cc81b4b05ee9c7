#pragma once

namespace game {

/// Registers the components of `game/ui` under their scene names.
void RegisterUiComponents();

}  // namespace game
