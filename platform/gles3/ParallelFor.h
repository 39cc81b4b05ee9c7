#pragma once

#include <functional>

namespace platform::gles3 {

/// Runs `job(i)` for every i in [0, count), spread over up to `maxThreads` threads (the
/// calling one included) and returns when all are done. Jobs must not depend on each other.
/// Where no thread can be started (a browser build without threads) everything runs on the
/// calling thread.
void ParallelFor(int count, const std::function<void(int)>& job, int maxThreads = 8);

}  // namespace platform::gles3
