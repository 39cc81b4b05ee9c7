#pragma once

namespace game {

/// Registers the scenery components "Cloud", "CloudContainer", "Rotator" and "CreativeCamera"
/// with the component registry.
void RegisterAmbientComponents();

}  // namespace game
