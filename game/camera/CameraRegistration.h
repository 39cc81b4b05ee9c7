#pragma once

namespace game {

/// Registers the components of `game/camera` under their scene names.
void RegisterCameraComponents();

}  // namespace game
