#pragma once

namespace engine {
class Scene;
}

namespace game {

/// What the town in `scene` earns in `seconds` left alone: the units running at the base speed,
/// no taps, no boost, no van runs, no stars caught. Computed from the town as it stands, never
/// by playing the time.
double UnattendedEarnings(const engine::Scene& scene, double seconds);

}  // namespace game
