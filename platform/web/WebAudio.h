#pragma once

#include <memory>
#include <string>

#include "engine/platform/Audio.h"
#include "platform/audio/Mixer.h"

namespace platform::web {

/// The game's sound through Web Audio: the page's audio node pulls mono samples from the
/// shared `Mixer` (`town_audio_mix`, exported) — an AudioWorklet fed in chunks the page mixes
/// on its thread, or a script node where the browser has no worklets. Browsers keep audio
/// suspended until the player touches the page, so the page makes its audio context (tens of
/// milliseconds of the start) only at the first touch, asking for the mixer's rate (48 kHz; a
/// browser that answers with another rate gets the mixer made again at it). Until then (or with
/// no Web Audio at all) clips still report their lengths, so sources play for as long as they
/// would have. While the page is hidden, or with effects and music both off, the
/// node is disconnected and the context suspended: nothing is pulled until it is wanted again.
/// Everything runs on the page's one thread, so no lock is needed.
class WebAudio final : public engine::AudioOut {
 public:
  WebAudio();
  ~WebAudio() override;
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  float Play(const std::string& clip) override;
  void SetEffectsOn(bool on) override;
  void SetMusicOn(bool on) override;
  /// The page is hidden (true) or shown again.
  void SetPaused(bool paused);
  /// The page's context runs at `rate`: the mixer is made again at it (the switches kept).
  void SetRate(int rate);
  audio::Mixer& GetMixer() { return *_mixer; }

 private:
  /// Tells the page whether its node should run.
  void Refresh();

  std::unique_ptr<audio::Mixer> _mixer;
  bool _started = false;
  bool _paused = false;
  bool _effectsOn = true;
  bool _musicOn = true;
  /// What the page was last told (the first `Refresh` always tells it).
  int _running = -1;
};

}  // namespace platform::web
