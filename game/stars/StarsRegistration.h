#pragma once

namespace game {

/// Registers "StarsController", "Star" and "StarAnimation" with the component registry.
void RegisterStarsComponents();

}  // namespace game
