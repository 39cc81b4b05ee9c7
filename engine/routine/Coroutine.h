#pragma once

// The coroutine library types, from <coroutine> where the standard library has it. The
// browser toolchain's library only ships the older <experimental/coroutine>, although its
// compiler supports C++20 coroutines; its types are the same, so they are named into std.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
