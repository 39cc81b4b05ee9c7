#pragma once

#include <algorithm>

namespace engine {

/// Whether `elapsed` seconds, summed from frame times, have reached `duration` seconds.
///
/// Frame times and designer durations are floats: 0.02f is a hair under 0.02 and 0.3f a hair
/// over 0.3, so fifty frames of 0.02 s fall just short of 1 s and three of 0.1 s short of 0.3f.
/// One part in a million absorbs that rounding, far less than any frame at real frame rates, so
/// a wait of 0.5 s at 50 frames a second takes 25 frames, as a designer expects.
inline bool TimeReached(double elapsed, double duration) {
  return elapsed >= duration - 1e-6 * std::max(1.0, duration);
}

}  // namespace engine
