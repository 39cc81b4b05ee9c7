#include "platform/web/WebAudio.h"

#include <cstddef>

#include <emscripten.h>

namespace {

platform::audio::Mixer* gMixer = nullptr;
platform::web::WebAudio* gAudio = nullptr;
/// How many times the page pulled samples (the tests watch it stop).
double gPulls = 0.0;

// The rate the page's audio context will run at (it is made at the player's first touch), or 0
// without Web Audio.
EM_JS(int, town_audio_rate, (), { return (typeof TownPage !== 'undefined') ? TownPage.audioRate() : 0; });
EM_JS(void, town_audio_start, (), {
  if (typeof TownPage !== 'undefined') TownPage.audioStart();
});
EM_JS(void, town_audio_stop, (), {
  if (typeof TownPage !== 'undefined') TownPage.audioStop();
});
EM_JS(void, town_audio_running, (int on), {
  if (typeof TownPage !== 'undefined') TownPage.audioRunning(on !== 0);
});

}  // namespace

extern "C" {
/// Fills `out` with `frames` mono samples; silence before the mixer exists.
EMSCRIPTEN_KEEPALIVE void town_audio_mix(float* out, int frames) {
  gPulls += 1.0;
  if (gMixer == nullptr) {
    for (int i = 0; i < frames; ++i) out[i] = 0.0f;
    return;
  }
  gMixer->Mix(out, static_cast<std::size_t>(frames));
}
/// For tests: the pulls so far.
EMSCRIPTEN_KEEPALIVE double town_audio_pulls() { return gPulls; }
/// The page's audio context, made at the first touch, runs at `rate` rather than the rate it
/// asked for (a browser that takes no rate): the mixer is made again at it.
EMSCRIPTEN_KEEPALIVE void town_audio_context_rate(int rate) {
  if (gAudio != nullptr && rate > 0) gAudio->SetRate(rate);
}
}

namespace platform::web {

WebAudio::WebAudio() {
  const int rate = town_audio_rate();
  _mixer = std::make_unique<audio::Mixer>(rate > 0 ? rate : 48000);
  if (rate > 0) {
    gMixer = _mixer.get();
    gAudio = this;
    town_audio_start();
    _started = true;
  }
}

WebAudio::~WebAudio() {
  if (gMixer == _mixer.get()) {
    town_audio_stop();
    gMixer = nullptr;
  }
  if (gAudio == this) gAudio = nullptr;
}

void WebAudio::SetRate(int rate) {
  if (rate == _mixer->SampleRate()) return;
  const bool current = gMixer == _mixer.get();
  _mixer = std::make_unique<audio::Mixer>(rate);
  _mixer->SetEffectsOn(_effectsOn);
  _mixer->SetMusicOn(_musicOn);
  if (current) gMixer = _mixer.get();
}

float WebAudio::Play(const std::string& clip) { return _mixer->Play(clip); }

void WebAudio::SetEffectsOn(bool on) {
  _mixer->SetEffectsOn(on);
  _effectsOn = on;
  Refresh();
}

void WebAudio::SetMusicOn(bool on) {
  _mixer->SetMusicOn(on);
  _musicOn = on;
  Refresh();
}

void WebAudio::SetPaused(bool paused) {
  _paused = paused;
  Refresh();
}

void WebAudio::Refresh() {
  if (!_started) return;
  const int run = !_paused && (_effectsOn || _musicOn) ? 1 : 0;
  if (run == _running) return;
  _running = run;
  town_audio_running(run);
}

}  // namespace platform::web
