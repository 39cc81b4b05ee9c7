#include "game/progress/AwayEarnings.h"

namespace game {

// Placeholder until the model lands: nothing is paid for time away.
double UnattendedEarnings(const engine::Scene&, double) { return 0.0; }

}  // namespace game
