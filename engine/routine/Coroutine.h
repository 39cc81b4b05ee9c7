#pragma once

// The coroutine library types, from <coroutine> where the standard library has it. The
// browser toolchain's library predates <coroutine>: it has only <experimental/coroutine>,
// whose std::experimental names its compiler still accepts but warns about at every coroutine.
// There, the few types C++20 coroutines and our routines use are declared in std below, over
// the compiler's coroutine builtins, as <coroutine> declares them.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <cstddef>
#include <memory>
#include <type_traits>

namespace engine::coroutine_detail {
template <class R, class = void>
struct PromiseOf {};
template <class R>
struct PromiseOf<R, std::void_t<typename R::promise_type>> {
  using promise_type = typename R::promise_type;
};
}  // namespace engine::coroutine_detail

namespace std {

template <class R, class... Args>
struct coroutine_traits : engine::coroutine_detail::PromiseOf<R> {};

template <class Promise = void>
struct coroutine_handle;

template <>
struct coroutine_handle<void> {
  constexpr coroutine_handle() noexcept = default;
  constexpr coroutine_handle(nullptr_t) noexcept {}
  static constexpr coroutine_handle from_address(void* frame) noexcept {
    coroutine_handle h;
    h._frame = frame;
    return h;
  }
  constexpr void* address() const noexcept { return _frame; }
  constexpr explicit operator bool() const noexcept { return _frame != nullptr; }
  bool done() const { return __builtin_coro_done(_frame); }
  void operator()() const { resume(); }
  void resume() const { __builtin_coro_resume(_frame); }
  void destroy() const { __builtin_coro_destroy(_frame); }

 private:
  void* _frame = nullptr;
};

template <class Promise>
struct coroutine_handle {
  constexpr coroutine_handle() noexcept = default;
  constexpr coroutine_handle(nullptr_t) noexcept {}
  static coroutine_handle from_promise(Promise& promise) noexcept {
    return from_address(__builtin_coro_promise(std::addressof(promise), alignof(Promise), true));
  }
  static constexpr coroutine_handle from_address(void* frame) noexcept {
    coroutine_handle h;
    h._frame = frame;
    return h;
  }
  constexpr void* address() const noexcept { return _frame; }
  constexpr operator coroutine_handle<>() const noexcept { return coroutine_handle<>::from_address(_frame); }
  constexpr explicit operator bool() const noexcept { return _frame != nullptr; }
  bool done() const { return __builtin_coro_done(_frame); }
  void operator()() const { resume(); }
  void resume() const { __builtin_coro_resume(_frame); }
  void destroy() const { __builtin_coro_destroy(_frame); }
  Promise& promise() const { return *static_cast<Promise*>(__builtin_coro_promise(_frame, alignof(Promise), false)); }

 private:
  void* _frame = nullptr;
};

constexpr bool operator==(coroutine_handle<> a, coroutine_handle<> b) noexcept { return a.address() == b.address(); }

struct suspend_always {
  constexpr bool await_ready() const noexcept { return false; }
  constexpr void await_suspend(coroutine_handle<>) const noexcept {}
  constexpr void await_resume() const noexcept {}
};

struct suspend_never {
  constexpr bool await_ready() const noexcept { return true; }
  constexpr void await_suspend(coroutine_handle<>) const noexcept {}
  constexpr void await_resume() const noexcept {}
};

}  // namespace std
#endif
