/*
 * Times a sound on the scene clock: playing sets an end time, even when the scene has no audio
 * output, and the playing check compares the clock with it.
 */
#include "engine/platform/Audio.h"

#include "engine/core/Scene.h"

namespace engine {

void AudioSource::Describe(FieldTable<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip).Field("length", &AudioSource::length);
}

void AudioSource::Play() {
  Scene& scene = GetScene();
  float seconds = length;
  if (AudioOut* out = scene.Audio()) {
    const float reported = out->Play(clip);
    if (reported > 0.0f) seconds = reported;
  }
  _endsAt = scene.Time() + seconds;
  ++_plays;
}

bool AudioSource::IsPlaying() const { return GetScene().Time() < _endsAt; }

}  // namespace engine
