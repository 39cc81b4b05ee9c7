#pragma once

#include "engine/core/Component.h"

namespace engine {

/// A particle effect that plays and stops. The renderer draws its particles while it plays.
class ParticleEffect : public Component {
 public:
  void Play() { _playing = true; }
  void Stop() { _playing = false; }
  bool IsPlaying() const { return _playing; }

  /// Starts playing as soon as the object is live.
  bool playOnAwake = false;

  template <class Table>
  static void Describe(Table& t) {
    t.Field("playOnAwake", &ParticleEffect::playOnAwake);
  }

 protected:
  void Awake() override {
    if (playOnAwake) _playing = true;
  }

 private:
  bool _playing = false;
};

}  // namespace engine
