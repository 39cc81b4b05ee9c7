#pragma once

namespace game {

/// Registers every component type of the game (and the engine's own) with the component
/// registry, so that scenes can name them. Safe to call more than once.
void RegisterComponents();

}  // namespace game
