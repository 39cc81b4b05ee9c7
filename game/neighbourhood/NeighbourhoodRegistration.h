#pragma once

namespace game {

/// Registers the neighbourhood's components (the lots, their decorations and their buttons)
/// with the component registry, so that scenes can name them. Safe to call more than once.
void RegisterNeighbourhoodComponents();

}  // namespace game
