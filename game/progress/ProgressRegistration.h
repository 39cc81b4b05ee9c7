#pragma once

namespace game {

/// Registers the idle loop's components under their scene names.
void RegisterProgressComponents();

}  // namespace game
