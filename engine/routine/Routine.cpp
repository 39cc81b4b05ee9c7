/*
 * Drives coroutines and delayed calls for one scene, with coroutine frames recycled through a pool
 * held per thread. `Start` takes the frame out of a `Routine`, boxes it in an entry and runs it to
 * its first wait; later `Advance` passes add frame time and resume what is due. Ending an entry
 * just marks it done, and `Compact` removes it once no pass is walking the lists. A frame is
 * destroyed while suspended, so a routine that stops itself is cleaned up by `Resume` after
 * control comes back.
 */
#include "engine/routine/Routine.h"

#include <algorithm>
#include <new>

#include "engine/core/GameTime.h"

namespace engine {

namespace {

/// Coroutine frames of ended routines by size class, kept for the next routine of that class.
class FramePool {
 public:
  static constexpr std::size_t kGrain = 64;
  static constexpr std::size_t kClasses = 16;  // frames up to 1 KiB; larger ones are not kept
  static constexpr std::size_t kKeptPerClass = 256;

  ~FramePool();

  // Rounds the request up to its class, so a block fits later frames of that class: 65 bytes is
  // class 1 and gets 128, 1024 is class 15, and 1025 is class 16, which goes straight to the heap.
  void* Take(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) return ::operator new(size);
    if (Block* b = _free[c]) {
      _free[c] = b->next;
      --_kept[c];
      return b;
    }
    return ::operator new((c + 1) * kGrain);
  }
  // `size` must be the size given to `Take`, since it alone decides which list the block joins.
  // The list belongs to the thread that frees the frame.
  void Give(void* frame, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses || _kept[c] >= kKeptPerClass) {
      ::operator delete(frame);
      return;
    }
    // The link is stored inside the freed frame itself, so the list needs no memory of its own.
    _free[c] = ::new (frame) Block{_free[c]};
    ++_kept[c];
  }

 private:
  struct Block {
    Block* next;
  };
  // Zero is handled apart because `size - 1` would wrap around to a huge class.
  static std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

  Block* _free[kClasses] = {};
  std::size_t _kept[kClasses] = {};
};

thread_local FramePool tFrames;
/// Set once this thread's pool is gone: a frame freed later (by a scene outliving the thread's
/// other objects) goes straight back to the heap.
thread_local bool tFramesGone = false;

FramePool::~FramePool() {
  // Set before the lists are emptied, so that later frees on this thread no longer touch the pool.
  tFramesGone = true;
  for (Block*& head : _free) {
    while (head != nullptr) ::operator delete(std::exchange(head, head->next));
  }
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  return tFramesGone ? ::operator new(size) : tFrames.Take(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  if (tFramesGone) {
    ::operator delete(frame);
  } else {
    tFrames.Give(frame, size);
  }
}

// Destroying a suspended frame also runs the destructors of the locals it holds. Ended entries
// have an empty handle and are passed over.
RoutineScheduler::~RoutineScheduler() {
  for (auto& e : _routines) {
    if (e->handle) e->handle.destroy();
  }
}

RoutineId RoutineScheduler::Start(Component& owner, Routine routine, std::uint64_t frame) {
  Routine::Handle h = routine.Release();
  // An empty `Routine` yields 0, which no entry carries because ids count up from 1.
  if (!h) return 0;
  std::unique_ptr<RoutineEntry> entry;
  if (_spareRoutines.empty()) {
    entry = std::make_unique<RoutineEntry>();
  } else {
    // A spare still holds its last state, `done` included, so it is reset before use.
    entry = std::move(_spareRoutines.back());
    _spareRoutines.pop_back();
    *entry = RoutineEntry{};
  }
  entry->id = _nextId++;
  entry->owner = &owner;
  entry->handle = h;
  RoutineEntry& ref = *entry;
  // Listed before the first resume, so the routine can already be found by id or owner while its
  // first steps run.
  _routines.push_back(std::move(entry));
  Resume(ref, frame);
  return ref.id;
}

void RoutineScheduler::Resume(RoutineEntry& entry, std::uint64_t frame) {
  if (entry.done) return;
  entry.running = true;
  // Cleared so that an old wait cannot linger; `Advance` treats `None` as due at the next frame.
  entry.handle.promise().wait = {};
  entry.handle.resume();
  entry.running = false;
  // Time beyond the wait is dropped: with frames of 0.2 s, `WaitSeconds(0.5)` resumes at 0.6 and
  // the next wait starts from 0, not 0.1.
  entry.elapsed = 0.0;
  entry.waitFrame = frame;
  // Copied out first, because destroying the frame destroys the promise that holds the error.
  std::exception_ptr error = entry.handle.promise().error;
  if (entry.handle.done() || entry.done) {
    entry.done = true;
    entry.handle.destroy();
    entry.handle = {};
  }
  if (error) std::rethrow_exception(error);
}

void RoutineScheduler::Stop(RoutineId id) {
  for (auto& e : _routines) {
    if (e->id == id && !e->done) {
      e->done = true;
      // A running frame cannot be destroyed under its own feet; `Resume` sees `done` and frees it
      // at the next suspension.
      if (!e->running && e->handle) {
        e->handle.destroy();
        e->handle = {};
      }
    }
  }
  Compact();
}

void RoutineScheduler::StopRoutinesWhere(const std::function<bool(const Component&)>& pred) {
  for (auto& e : _routines) {
    if (!e->done && pred(*e->owner)) {
      e->done = true;
      if (!e->running && e->handle) {
        e->handle.destroy();
        e->handle = {};
      }
    }
  }
  Compact();
}

void RoutineScheduler::StopAll(const Component& owner) {
  StopRoutinesWhere([&](const Component& c) { return &c == &owner; });
}

void RoutineScheduler::Invoke(Component& owner, std::string name, double delay, std::function<void()> fn,
                              std::uint64_t frame) {
  auto entry = std::make_unique<InvokeEntry>();
  entry->id = _nextId++;
  entry->owner = &owner;
  entry->name = std::move(name);
  entry->delay = delay;
  entry->startFrame = frame;
  entry->fn = std::move(fn);
  _invokes.push_back(std::move(entry));
}

void RoutineScheduler::CancelInvoke(const Component& owner, std::string_view name) {
  for (auto& e : _invokes) {
    if (e->owner == &owner && e->name == name) e->done = true;
  }
  Compact();
}

bool RoutineScheduler::IsInvoking(const Component& owner, std::string_view name) const {
  return std::any_of(_invokes.begin(), _invokes.end(),
                     [&](const auto& e) { return !e->done && e->owner == &owner && e->name == name; });
}

void RoutineScheduler::DropWhere(const std::function<bool(const Component&)>& pred) {
  StopRoutinesWhere(pred);
  for (auto& e : _invokes) {
    if (pred(*e->owner)) e->done = true;
  }
  Compact();
}

void RoutineScheduler::Advance(double dt, std::uint64_t frame, const std::function<bool(const Component&)>& skip) {
  ++_advancing;
  // Only entries that exist now take part; those started while resuming wait for the next frame.
  const std::size_t routineCount = _routines.size();
  for (std::size_t i = 0; i < routineCount; ++i) {
    RoutineEntry& e = *_routines[i];
    // `waitFrame` keeps a routine started or resumed in this frame from counting the same frame's
    // time.
    if (e.done || e.waitFrame == frame || skip(*e.owner)) continue;
    e.elapsed += dt;
    const RoutineWait& w = e.handle.promise().wait;
    // Settled before `Resume`, which clears the wait that `w` refers to and may destroy the frame.
    const bool due = w.kind == RoutineWait::Kind::Frame || w.kind == RoutineWait::Kind::None ||
                     (w.kind == RoutineWait::Kind::Seconds && TimeReached(e.elapsed, w.seconds));
    if (due) Resume(e, frame);
  }
  const std::size_t invokeCount = _invokes.size();
  for (std::size_t i = 0; i < invokeCount; ++i) {
    InvokeEntry& e = *_invokes[i];
    if (e.done || e.startFrame == frame || skip(*e.owner)) continue;
    e.elapsed += dt;
    if (TimeReached(e.elapsed, e.delay)) {
      // Marked done before the call, so `IsInvoking` no longer reports it and the callback may
      // schedule the same name again.
      e.done = true;
      std::function<void()> fn = std::move(e.fn);
      fn();
    }
  }
  --_advancing;
  Compact();
}

void RoutineScheduler::Compact() {
  // Removing entries now would shift the indices `Advance` is using.
  if (_advancing > 0) return;
  // Ended entries go to the spares; the rest keep their order.
  std::size_t kept = 0;
  // With A and C ended, A B C D becomes B D, and the boxes of A and C become spares.
  for (std::size_t i = 0; i < _routines.size(); ++i) {
    if (_routines[i]->done && !_routines[i]->running) {
      _spareRoutines.push_back(std::move(_routines[i]));
    } else {
      if (kept != i) _routines[kept] = std::move(_routines[i]);
      ++kept;
    }
  }
  _routines.resize(kept);
  std::erase_if(_invokes, [](const auto& e) { return e->done; });
}

std::size_t RoutineScheduler::RoutineCount() const {
  return static_cast<std::size_t>(
      std::count_if(_routines.begin(), _routines.end(), [](const auto& e) { return !e->done; }));
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
  return std::any_of(_routines.begin(), _routines.end(), [&](const auto& e) { return e->id == id && !e->done; });
}

}  // namespace engine
