#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace game {

class Settings;

/// What a loaded town scene needs of the balance asset and of its own wiring, beyond what the
/// scene loader checks: a buy and an upgrade price for every lot, a lot button per lot, two
/// passengers, monument prices and percentages for every monument model, a van income and a van
/// button icon for every van model. Each problem is one line naming the field and the length
/// needed; none when the scene can be played.
std::vector<std::string> CheckScene(const engine::Scene& scene, const Settings& settings);

/// Throws `engine::DataError` naming both files when `CheckScene` finds anything.
void RequirePlayableScene(const engine::Scene& scene, const Settings& settings, const std::string& sceneFile,
                          const std::string& settingsFile);

}  // namespace game
