/*
 * Opens a playback device whose callback pulls samples from a mixer on SDL's audio thread, while
 * the game changes that mixer from its own. Calls that change the mixer hold the device lock,
 * which keeps the callback from running meanwhile. Construction and destruction are ordered so
 * that the mixer exists for as long as the callback can run.
 */
#include "platform/sdl/AudioDevice.h"

#include <SDL.h>

namespace platform::sdl {

AudioDevice::AudioDevice() {
  constexpr int kRate = 48000;
  _subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (_subsystem) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &AudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts to whatever the device wants, so the mixer's format is fixed.
    _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  _mixer = std::make_unique<audio::Mixer>(kRate);
  // SDL opens a device paused, so the callback can first run here, once the mixer it dereferences
  // exists.
  if (_device != 0) SDL_PauseAudioDevice(_device, 0);
}

AudioDevice::~AudioDevice() {
  // Closing ends the callback before the mixer member is destroyed.
  if (_device != 0) SDL_CloseAudioDevice(_device);
  if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

float AudioDevice::Play(const std::string& clip) {
  // Silent without a device: the mixer still knows the clip's length (its voices never play).
  if (_device == 0) return _mixer->Play(clip);
  SDL_LockAudioDevice(_device);
  const float seconds = _mixer->Play(clip);
  SDL_UnlockAudioDevice(_device);
  return seconds;
}

void AudioDevice::SetEffectsOn(bool on) {
  if (_device != 0) SDL_LockAudioDevice(_device);
  _mixer->SetEffectsOn(on);
  if (_device != 0) SDL_UnlockAudioDevice(_device);
}

void AudioDevice::SetMusicOn(bool on) {
  if (_device != 0) SDL_LockAudioDevice(_device);
  _mixer->SetMusicOn(on);
  if (_device != 0) SDL_UnlockAudioDevice(_device);
}

void AudioDevice::SetPaused(bool paused) {
  if (_device != 0) SDL_PauseAudioDevice(_device, paused ? 1 : 0);
}

void AudioDevice::Callback(void* self, std::uint8_t* stream, int bytes) {
  auto* device = static_cast<AudioDevice*>(self);
  // Mix takes a count of samples, not bytes: 2048 bytes are 512 mono floats.
  device->_mixer->Mix(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float));
}

}  // namespace platform::sdl
