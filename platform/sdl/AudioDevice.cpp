#include "platform/sdl/AudioDevice.h"

#include <fstream>
#include <iterator>
#include <string>

#include <SDL.h>

namespace platform::sdl {

namespace {

/// Whether the kernel knows a sound card (Linux lists them in /proc/asound/cards).
bool HasSoundCard() {
  std::ifstream cards("/proc/asound/cards");
  const std::string text((std::istreambuf_iterator<char>(cards)), std::istreambuf_iterator<char>());
  return cards && text.find("no soundcards") == std::string::npos && !text.empty();
}

/// On a machine without a sound card, SDL's ALSA driver, and its sndio driver that falls back
/// to ALSA, print a page of ALSA's complaints before they fail: both are left out there (a
/// sound server, if one runs, is still tried first, as are the other drivers). An
/// SDL_AUDIODRIVER in the environment wins over this.
void ChooseAudioDrivers() {
  bool alsa = false;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) alsa = alsa || std::string(SDL_GetAudioDriver(i)) == "alsa";
  if (!alsa || HasSoundCard()) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    // "disk" and "dummy" are SDL's drivers of last resort, used only when named (a file of
    // samples, and no sound at all).
    if (name == "alsa" || name == "sndio" || name == "disk" || name == "dummy") continue;
    drivers += (drivers.empty() ? "" : ",") + name;
  }
  SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
}

}  // namespace

AudioDevice::AudioDevice() {
  constexpr int kRate = 48000;
  ChooseAudioDrivers();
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
  if (_device != 0) SDL_PauseAudioDevice(_device, 0);
}

std::unique_ptr<AudioDevice> AudioDevice::OpenOnWorker() {
  auto device = std::make_unique<AudioDevice>();
  SDL_TLSCleanup();
  return device;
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
  _effectsOn = on;
  Refresh();
}

void AudioDevice::SetMusicOn(bool on) {
  if (_device != 0) SDL_LockAudioDevice(_device);
  _mixer->SetMusicOn(on);
  if (_device != 0) SDL_UnlockAudioDevice(_device);
  _musicOn = on;
  Refresh();
}

void AudioDevice::SetPaused(bool paused) {
  _paused = paused;
  Refresh();
}

void AudioDevice::Refresh() {
  const bool run = !_paused && (_effectsOn || _musicOn);
  if (_device != 0) SDL_PauseAudioDevice(_device, run ? 0 : 1);
}

void AudioDevice::Callback(void* self, std::uint8_t* stream, int bytes) {
  auto* device = static_cast<AudioDevice*>(self);
  // Mix takes a count of samples, not bytes: 2048 bytes are 512 mono floats.
  device->_mixer->Mix(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float));
}

}  // namespace platform::sdl
