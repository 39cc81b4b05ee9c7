#pragma once

#include "engine/routine/Coroutine.h"
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Component;

/// Identifies a started routine for `StopRoutine`; 0 is never used.
using RoutineId = std::uint64_t;

/// What a suspended routine waits for.
struct RoutineWait {
  enum class Kind { None, Seconds, Frame };
  Kind kind = Kind::None;
  double seconds = 0.0;
};

/// A timed routine written as a C++20 coroutine:
///
///   Routine Blink() {
///     light.SetActive(true);
///     co_await WaitSeconds(0.5f);
///     light.SetActive(false);
///   }
///
/// It does nothing until a component starts it (`Component::StartRoutine`), which runs its
/// first steps at once and hands it to the scene's scheduler.
class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    /// Frames come from a pool of the frames of finished routines (one per thread: towns step
    /// on threads of their own), so starting a routine in play allocates nothing.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _handle(h) {}
  Routine(Routine&& o) noexcept : _handle(std::exchange(o._handle, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      _handle = std::exchange(o._handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  /// Gives up ownership of the coroutine frame (to the scheduler).
  Handle Release() { return std::exchange(_handle, {}); }

 private:
  void Reset() {
    if (_handle) _handle.destroy();
    _handle = {};
  }
  Handle _handle{};
};

/// `co_await WaitSeconds(s)`: resume in the first frame in which the frame times summed since
/// the wait began reach `s`.
struct WaitSeconds {
  explicit WaitSeconds(double s) : seconds(s) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::Kind::Seconds, seconds};
  }
  void await_resume() const noexcept {}
};

/// `co_await NextFrame()`: resume in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = {RoutineWait::Kind::Frame, 0.0}; }
  void await_resume() const noexcept {}
};

/// Runs the routines and delayed calls of one scene. Entries belong to a component; the scene
/// drops them when the component's object is deactivated (routines) or destroyed (both).
class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler();

  RoutineId Start(Component& owner, Routine routine, std::uint64_t frame);
  void Stop(RoutineId id);
  void StopAll(const Component& owner);
  /// Ends every routine of every component on objects for which `pred` holds.
  void StopRoutinesWhere(const std::function<bool(const Component&)>& pred);

  void Invoke(Component& owner, std::string name, double delay, std::function<void()> fn, std::uint64_t frame);
  void CancelInvoke(const Component& owner, std::string_view name);
  bool IsInvoking(const Component& owner, std::string_view name) const;
  /// Drops routines and delayed calls whose owner satisfies `pred`.
  void DropWhere(const std::function<bool(const Component&)>& pred);

  /// The resume phase of a frame: advances waits by `dt` (except for waits that began in this
  /// frame) and resumes routines and delayed calls that are due, in the order they were started.
  /// `skip` tells which owners must not run now (being destroyed).
  void Advance(double dt, std::uint64_t frame, const std::function<bool(const Component&)>& skip);

  std::size_t RoutineCount() const;
  std::size_t InvokeCount() const { return _invokes.size(); }
  bool IsRunning(RoutineId id) const;

 private:
  struct RoutineEntry {
    RoutineId id;
    Component* owner;
    Routine::Handle handle;
    double elapsed = 0.0;
    std::uint64_t waitFrame = 0;
    bool done = false;     // finished or stopped; the frame is freed when not running
    bool running = false;  // inside resume: the frame cannot be freed now
  };
  struct InvokeEntry {
    std::uint64_t id;
    Component* owner;
    std::string name;
    double delay;
    double elapsed = 0.0;
    std::uint64_t startFrame;
    std::function<void()> fn;
    bool done = false;
  };

  /// Resumes one routine until its next wait or its end.
  void Resume(RoutineEntry& entry, std::uint64_t frame);
  void Compact();

  // Entries are boxed so that starting a routine from inside another does not move them.
  std::vector<std::unique_ptr<RoutineEntry>> _routines;
  /// Entries of ended routines, for `Start` to reuse.
  std::vector<std::unique_ptr<RoutineEntry>> _spareRoutines;
  std::vector<std::unique_ptr<InvokeEntry>> _invokes;
  RoutineId _nextId = 1;
  int _advancing = 0;
};

}  // namespace engine
