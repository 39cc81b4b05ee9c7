#pragma once

namespace game {

/// Registers "CentralObject", "MPSController", "Overlay" and "CentralObjectButton" with the
/// component registry.
void RegisterMonumentComponents();

}  // namespace game
