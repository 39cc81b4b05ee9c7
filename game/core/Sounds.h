#pragma once

namespace engine {
class Scene;
}

namespace game {

/// The clips the game plays, by the names the platform's sound output knows them by.
namespace sound {
/// Money earned by a unit (every payout, the van's too).
inline constexpr const char* kCoin = "coin";
/// A lot or a unit bought.
inline constexpr const char* kPurchase = "purchase";
/// A lot upgraded, a unit's next level, a monument level.
inline constexpr const char* kLevelUp = "levelup";
/// A star picked up, by a tap or when it times out.
inline constexpr const char* kStar = "star";
/// The van setting off on a run.
inline constexpr const char* kHorn = "horn";
/// A press on a settings control.
inline constexpr const char* kTap = "tap";
}  // namespace sound

/// Plays `clip` on the scene's sound output; nothing when the scene has none.
void PlaySound(engine::Scene& scene, const char* clip);

}  // namespace game
