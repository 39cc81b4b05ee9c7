#pragma once

#include <functional>

namespace platform::gles3 {

/// Whether this build can start threads: a browser build without pthreads cannot (and there a
/// failed thread start aborts rather than throws).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kCanStartThreads = false;
#else
inline constexpr bool kCanStartThreads = true;
#endif

/// Runs `job(i)` for every i in [0, count), spread over up to `maxThreads` threads (the
/// calling one included) and returns when all are done. Jobs must not depend on each other.
/// Where no thread can be started everything runs on the calling thread.
void ParallelFor(int count, const std::function<void(int)>& job, int maxThreads = 8);

}  // namespace platform::gles3
