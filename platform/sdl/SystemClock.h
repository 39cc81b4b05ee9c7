#pragma once

#include <chrono>

#include "engine/platform/WallClock.h"

namespace platform::sdl {

/// The desktop's wall clock: the system clock, as the device has it set.
class SystemClock final : public engine::WallClock {
 public:
  double NowUtc() const override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
};

}  // namespace platform::sdl
