/*
 * Runs animations frame by frame. Add fills a spare or new tween from the spec and appends it to
 * the running list; Advance steps the live ones, turning elapsed time into an eased fraction for
 * the kind to apply, and runs the callbacks of those that finish. Killing or finishing only sets a
 * flag, and the end of Advance moves flagged tweens to the spares.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameTime.h"
#include "engine/core/WorldObject.h"

namespace engine {

Tween& Tween::SetLink(const WorldObject& object) {
  _linkLife = object.Life();
  _hasLink = true;
  return *this;
}

std::unique_ptr<PathBuffers> TweenEngine::TakePathBuffers() {
  if (_sparePaths.empty()) return std::make_unique<PathBuffers>();
  std::unique_ptr<PathBuffers> buffers = std::move(_sparePaths.back());
  _sparePaths.pop_back();
  return buffers;
}

void TweenEngine::GiveBackPathBuffers(std::unique_ptr<PathBuffers> buffers) {
  if (buffers != nullptr) _sparePaths.push_back(std::move(buffers));
}

Tween& TweenEngine::Add(TweenSpec spec) {
  std::unique_ptr<Tween> t;
  if (_spare.empty()) {
    t = std::unique_ptr<Tween>(new Tween());
  } else {
    t = std::move(_spare.back());
    _spare.pop_back();
  }
  t->_id = _nextId++;
  t->_target = spec.target;
  // The separate flag is needed because an empty weak_ptr also reports expired, which would end a
  // tween that has no owner.
  if (spec.owner != nullptr) {
    t->_targetLife = spec.owner->Life();
    t->_hasTargetLife = true;
  }
  t->_duration = spec.duration;
  t->_kind = std::move(spec.kind);
  t->_bornFrame = _frame;
  Tween& ref = *t;
  _tweens.push_back(std::move(t));
  return ref;
}

// Marking leaves the list intact, so a callback may kill tweens while Advance is looping over it.
void TweenEngine::Kill(const void* target) {
  for (auto& t : _tweens) {
    if (t->_target == target) t->_killed = true;
  }
}

void TweenEngine::Kill(TweenId id) {
  for (auto& t : _tweens) {
    if (t->_id == id) t->_killed = true;
  }
}

bool TweenEngine::IsTweening(const void* target) const {
  return std::any_of(_tweens.begin(), _tweens.end(),
                     [&](const auto& t) { return !t->_killed && t->_target == target; });
}

bool TweenEngine::IsActive(TweenId id) const {
  return std::any_of(_tweens.begin(), _tweens.end(), [&](const auto& t) { return !t->_killed && t->_id == id; });
}

std::size_t TweenEngine::Count() const {
  return static_cast<std::size_t>(std::count_if(_tweens.begin(), _tweens.end(), [](const auto& t) { return !t->_killed; }));
}

bool TweenEngine::Step(Tween& t, double dt) {
  double time = t._elapsed + dt;
  if (!t._begun) {
    if (!TimeReached(time, t._delay)) {
      t._elapsed = time;
      return false;
    }
    t._begun = true;
    // Time past the delay counts towards the animation: with a delay of 0.5 and time at 0.6, it
    // starts 0.1 in.
    time = std::max(0.0, time - t._delay);
    t._kind.Begin();
  }
  t._elapsed = time;
  const double duration = t._duration;
  const int loops = std::max(t._loops, 1);
  if (t._loops >= 0 && (duration <= 0.0 || TimeReached(time, duration * loops))) {
    // A Yoyo with an even loop count finishes at the start value: of 2 loops, the second runs
    // backwards and ends at 0.
    const bool endsBackwards = t._loopType == LoopType::Yoyo && loops % 2 == 0;
    t._kind.Apply(endsBackwards ? 0.0f : 1.0f);
    return true;
  }
  // The fraction of the current loop, and whether that loop plays forwards.
  double loopIndex = 0.0;
  double local = 1.0;
  // With duration 2 and time 2.5, the loop index is 1 and local is 0.25; Yoyo plays that loop
  // backwards, so f is 0.75. An endless tween of zero duration skips the division and keeps local
  // at 1.
  if (duration > 0.0) {
    loopIndex = std::floor(time / duration);
    if (TimeReached(time, (loopIndex + 1.0) * duration)) loopIndex += 1.0;
    local = std::clamp((time - loopIndex * duration) / duration, 0.0, 1.0);
  }
  const bool backwards = t._loopType == LoopType::Yoyo && static_cast<long long>(loopIndex) % 2 == 1;
  const float f = static_cast<float>(backwards ? 1.0 - local : local);
  t._kind.Apply(Evaluate(t._ease, f));
  return false;
}

void TweenEngine::Advance(float dt, std::uint64_t frame) {
  _frame = frame;
  ++_advancing;
  // Tweens added by callbacks during this phase join the loop and read their start values now.
  for (std::size_t i = 0; i < _tweens.size(); ++i) {
    // The reference stays valid when a callback makes the list grow, because each tween has its
    // own allocation.
    Tween& t = *_tweens[i];
    if (t._killed) continue;
    if ((t._hasTargetLife && t._targetLife.expired()) || (t._hasLink && t._linkLife.expired())) {
      t._killed = true;
      continue;
    }
    const double step = t._bornFrame == frame ? 0.0 : static_cast<double>(dt);
    if (Step(t, step)) {
      // Set before the callback runs, so IsActive and IsTweening no longer count this tween inside
      // it.
      t._killed = true;
      if (t._onComplete) {
        std::function<void()> cb = std::move(t._onComplete);
        cb();
      }
    }
  }
  --_advancing;
  // Finished tweens go to the spares, cleared (their kinds give back what they hold); the rest
  // keep their order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _tweens.size(); ++i) {
    if (!_tweens[i]->_killed) {
      if (kept != i) _tweens[kept] = std::move(_tweens[i]);
      ++kept;
      continue;
    }
    *_tweens[i] = Tween();
    _spare.push_back(std::move(_tweens[i]));
  }
  // Drops the slots past the kept tweens, whose pointers have been moved out.
  _tweens.resize(kept);
}

}  // namespace engine
