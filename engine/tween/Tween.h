#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/tween/Easing.h"

namespace engine {

class WorldObject;

enum class LoopType { Restart, Yoyo };

using TweenId = std::uint64_t;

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
  std::function<void()> _begin;
  std::function<void(float)> _apply;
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
  /// Reads the start value (called once, when the delay has passed).
  std::function<void()> begin;
  /// Applies an eased fraction (0 at the start value, 1 at the end value; may overshoot).
  std::function<void(float)> apply;
};

/// Advances the tweens of one scene in the tween phase of each frame.
class TweenEngine {
 public:
  Tween& Add(TweenSpec spec);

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

  std::vector<std::unique_ptr<Tween>> _tweens;
  TweenId _nextId = 1;
  std::uint64_t _frame = 0;
  int _advancing = 0;
};

}  // namespace engine
