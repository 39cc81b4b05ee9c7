#pragma once

namespace game {

/// Registers the unit kinds (and their helper components) with the component registry, so that
/// scenes can name them. One line per type; safe to call more than once.
void RegisterUnitComponents();

}  // namespace game
