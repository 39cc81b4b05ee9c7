#pragma once

namespace engine {
class Scene;
}

namespace game {

/// What the town in `scene` earns in `seconds` left alone: the units running at the base speed,
/// no taps, no boost, no van runs, no stars caught. Computed from the town as it stands, never
/// by playing the time.
///
/// Each chain unit's lap is read once from the scene's own shapes (which lot colliders its
/// trigger or ray meets, where along its path, at the game's frame step) and kept in the scene's
/// state until a lot's level, the units bought or the speed change; the time is then counted in
/// whole laps and their remainder from where each unit stands. The taxi's rides are a chain over
/// the places it drops its passengers at, its next passenger drawn as the map draws them; its
/// rides in the time are their expected number. The amounts are the units' own, read at every
/// call (`Unit::LotIncome`, `Taxi::RideIncome`), so unit levels, the monument's percentage and
/// every other income bonus count without a new reading. A few microseconds a call; the first
/// on a town (or after it changed) reads its laps, under a millisecond.
double UnattendedEarnings(const engine::Scene& scene, double seconds);

/// The stars the same town gains in `seconds` left alone: the global spawner throws one after
/// every 20 s without a purchase, and each is the player's once thrown (the 300 s pickup moves
/// it to the counter; a game that ends first gives it back at the next load).
double UnattendedStars(const engine::Scene& scene, double seconds);

}  // namespace game
