#include "platform/web/WebAudio.h"

#include <cstddef>

#include <emscripten.h>

namespace {

platform::audio::Mixer* gMixer = nullptr;

// The rate of the page's audio context, or 0 without Web Audio.
EM_JS(int, town_audio_rate, (), { return (typeof TownPage !== 'undefined') ? TownPage.audioRate() : 0; });
EM_JS(void, town_audio_start, (), {
  if (typeof TownPage !== 'undefined') TownPage.audioStart();
});
EM_JS(void, town_audio_stop, (), {
  if (typeof TownPage !== 'undefined') TownPage.audioStop();
});

}  // namespace

extern "C" {
/// Fills `out` with `frames` mono samples; silence before the mixer exists.
EMSCRIPTEN_KEEPALIVE void town_audio_mix(float* out, int frames) {
  if (gMixer == nullptr) {
    for (int i = 0; i < frames; ++i) out[i] = 0.0f;
    return;
  }
  gMixer->Mix(out, static_cast<std::size_t>(frames));
}
}

namespace platform::web {

WebAudio::WebAudio() {
  const int rate = town_audio_rate();
  _mixer = std::make_unique<audio::Mixer>(rate > 0 ? rate : 48000);
  if (rate > 0) {
    gMixer = _mixer.get();
    town_audio_start();
  }
}

WebAudio::~WebAudio() {
  if (gMixer == _mixer.get()) {
    town_audio_stop();
    gMixer = nullptr;
  }
}

float WebAudio::Play(const std::string& clip) { return _mixer->Play(clip); }

}  // namespace platform::web
