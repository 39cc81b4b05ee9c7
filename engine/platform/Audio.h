#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// Plays sounds for the platform: the headless backend only counts them.
///
/// Two switches follow the player's settings. Effects (every `Play`) are on until switched
/// off; while off, `Play` still returns the clip's length, so sources keep their timing, but
/// nothing is heard. The music loop is the platform's own and is silent until switched on; a
/// backend may fade it in and out rather than cut it. Both are called from the frame thread.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  /// Starts `clip`; returns its length in seconds (0 when unknown).
  virtual float Play(const std::string& clip) = 0;
  virtual void SetEffectsOn(bool on) = 0;
  virtual void SetMusicOn(bool on) = 0;
};

/// A sound on a world object: play, and whether it is still playing.
class AudioSource : public Component {
 public:
  /// The clip's name ("tap"); the platform synthesises or loads it.
  std::string clip;
  /// Length assumed when the platform cannot tell, seconds.
  float length = 0.25f;

  static void Describe(FieldTable<AudioSource>& t);

  void Play();
  bool IsPlaying() const;
  int PlayCount() const { return _plays; }

 private:
  double _endsAt = -1.0;
  int _plays = 0;
};

}  // namespace engine
