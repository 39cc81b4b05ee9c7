#pragma once

#include "engine/core/Component.h"

namespace game {

/// The money-per-second meter.
class MPSController : public engine::Component {};

}  // namespace game
