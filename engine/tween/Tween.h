#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Handle.h"
#include "engine/math/Spline.h"
#include "engine/tween/Easing.h"

namespace engine {

class WorldObject;

enum class LoopType { Restart, Yoyo };

using TweenId = std::uint64_t;

/// What a tween drives: an object of a kind type with `void Begin()`, which reads the start value
/// (once, when the delay has passed), and `void Apply(float e)`, which applies an eased fraction
/// (0 at the start value, 1 at the end value; may overshoot). It is kept inside the tween, never on
/// the heap, so a kind type holds at most `kCapacity` bytes (checked when it is built).
class TweenKind {
 public:
  static constexpr std::size_t kCapacity = 96;

  TweenKind() = default;
  template <class K>
    requires(!std::is_same_v<std::decay_t<K>, TweenKind>)
  explicit TweenKind(K kind) {
    static_assert(sizeof(K) <= kCapacity, "a tween kind must fit in the tween");
    static_assert(alignof(K) <= alignof(std::max_align_t), "a tween kind's alignment is too large");
    static_assert(std::is_nothrow_move_constructible_v<K>, "a tween kind must move without throwing");
    ::new (static_cast<void*>(_storage)) K(std::move(kind));
    _ops = &kOpsOf<K>;
  }
  TweenKind(TweenKind&& other) noexcept { TakeFrom(other); }
  TweenKind& operator=(TweenKind&& other) noexcept {
    if (this != &other) {
      Reset();
      TakeFrom(other);
    }
    return *this;
  }
  TweenKind(const TweenKind&) = delete;
  TweenKind& operator=(const TweenKind&) = delete;
  ~TweenKind() { Reset(); }

  void Begin() {
    if (_ops != nullptr) _ops->begin(_storage);
  }
  void Apply(float e) {
    if (_ops != nullptr) _ops->apply(_storage, e);
  }
  /// Destroys the kind object (and gives back what it holds).
  void Reset() {
    if (_ops == nullptr) return;
    _ops->destroy(_storage);
    _ops = nullptr;
  }

 private:
  struct Ops {
    void (*begin)(void*);
    void (*apply)(void*, float);
    /// Move-constructs into the first from the second, and destroys the second.
    void (*relocate)(void*, void*);
    void (*destroy)(void*);
  };
  template <class K>
  static constexpr Ops kOpsOf = {
      [](void* p) { static_cast<K*>(p)->Begin(); },
      [](void* p, float e) { static_cast<K*>(p)->Apply(e); },
      [](void* to, void* from) {
        ::new (to) K(std::move(*static_cast<K*>(from)));
        static_cast<K*>(from)->~K();
      },
      [](void* p) { static_cast<K*>(p)->~K(); },
  };
  void TakeFrom(TweenKind& other) {
    if (other._ops == nullptr) return;
    other._ops->relocate(_storage, other._storage);
    _ops = std::exchange(other._ops, nullptr);
  }

  alignas(std::max_align_t) unsigned char _storage[kCapacity];
  const Ops* _ops = nullptr;
};

/// A path tween's points and curve. The tween engine keeps the ones of finished paths, so a new
/// path reuses their buffers.
struct PathBuffers {
  std::vector<glm::vec3> points;
  CatmullRomSpline curve;
};

/// One running animation of a value towards an end value. Built by the tween kinds
/// (`engine/tween/Tweens.h`) and configured by chaining, right after creation:
///
///   DoScale(rect, 1.0f, 0.5f).SetEase(Ease::OutBack).OnComplete([this] { Shown(); });
///
/// The reference is valid only until the next frame; keep `Id()` to ask about it later.
class Tween {
 public:
  /// Seconds before the tween starts; its start value is read when the delay has passed.
  Tween& SetDelay(float seconds) {
    _delay = seconds;
    return *this;
  }
  Tween& SetEase(Ease ease) {
    _ease = ease;
    return *this;
  }
  /// Number of loops (-1: endless). Restart jumps back to the start value; Yoyo plays each
  /// second loop backwards.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
    _loops = loops;
    _loopType = type;
    return *this;
  }
  /// Runs once after the last loop; never when the tween is killed or its object destroyed.
  Tween& OnComplete(std::function<void()> callback) {
    _onComplete = std::move(callback);
    return *this;
  }
  /// The tween also ends, without its callback, when `object` is destroyed.
  Tween& SetLink(const WorldObject& object);

  TweenId Id() const { return _id; }
  const void* Target() const { return _target; }
  float Duration() const { return _duration; }
  float Delay() const { return _delay; }
  Ease GetEase() const { return _ease; }
  int Loops() const { return _loops; }
  LoopType GetLoopType() const { return _loopType; }

 private:
  friend class TweenEngine;
  Tween() = default;

  TweenId _id = 0;
  const void* _target = nullptr;
  std::weak_ptr<LifeToken> _targetLife;
  bool _hasTargetLife = false;
  std::weak_ptr<LifeToken> _linkLife;
  bool _hasLink = false;
  float _duration = 0.0f;
  float _delay = 0.0f;
  Ease _ease = kDefaultEase;
  int _loops = 1;
  LoopType _loopType = LoopType::Restart;
  std::function<void()> _onComplete;
  TweenKind _kind;
  double _elapsed = 0.0;
  std::uint64_t _bornFrame = 0;
  bool _begun = false;
  bool _killed = false;
};

/// Everything a tween kind supplies: what it animates and how.
struct TweenSpec {
  /// The key `Kill(target)` matches.
  const void* target = nullptr;
  /// The object the target belongs to; the tween ends with it. May be null for free values.
  const WorldObject* owner = nullptr;
  float duration = 0.0f;
  /// What it animates and how.
  TweenKind kind;
};

/// Advances the tweens of one scene in the tween phase of each frame.
///
/// Finished tweens are kept and reused by later ones, path buffers likewise: once the busiest
/// moment has been seen, tweening allocates nothing.
class TweenEngine {
 public:
  Tween& Add(TweenSpec spec);

  /// Buffers for a path tween's points and curve: a spare one when there is one.
  std::unique_ptr<PathBuffers> TakePathBuffers();
  /// Keeps a path tween's buffers for the next path.
  void GiveBackPathBuffers(std::unique_ptr<PathBuffers> buffers);

  /// Stops every tween of `target` at once; their completion callbacks never run.
  void Kill(const void* target);
  void Kill(TweenId id);
  bool IsTweening(const void* target) const;
  bool IsActive(TweenId id) const;
  std::size_t Count() const;

  /// One tween phase. A tween made in the current frame is not advanced in time yet, but reads
  /// its start value now when it has no delay.
  void Advance(float dt, std::uint64_t frame);
  void SetFrame(std::uint64_t frame) { _frame = frame; }

 private:
  /// Advances one tween; returns true when it has finished and its callback should run.
  bool Step(Tween& t, double dt);

  /// Declared before the tweens: a tween's kind gives its path buffers back as it goes.
  std::vector<std::unique_ptr<PathBuffers>> _sparePaths;
  /// Finished tweens, cleared, for `Add` to reuse.
  std::vector<std::unique_ptr<Tween>> _spare;
  std::vector<std::unique_ptr<Tween>> _tweens;
  TweenId _nextId = 1;
  std::uint64_t _frame = 0;
  int _advancing = 0;
};

}  // namespace engine
