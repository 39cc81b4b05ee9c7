/*
 * Spreads indices over the calling thread and its helpers through one atomic counter, from which
 * each thread takes a new index when its last job is done.
 */
#include "platform/gles3/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::gles3 {

void ParallelFor(int count, const std::function<void(int)>& job, int maxThreads) {
  if (count <= 0) return;
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int helpers = kCanStartThreads ? std::min({maxThreads, hardware, count}) - 1 : 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      // The calling thread and the helpers already started still work through all the indices.
      break;
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace platform::gles3
