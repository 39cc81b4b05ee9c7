#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/Audio.h"
#include "platform/audio/Mixer.h"

namespace platform::sdl {

/// The game's sound output through SDL audio: the default device, mono float samples, mixed
/// by a `Mixer` on SDL's audio thread. Without a device it stays silent but still reports the
/// clips' lengths, so sources play for as long as they would have.
class AudioDevice final : public engine::AudioOut {
 public:
  AudioDevice();
  ~AudioDevice() override;
  /// Opens the device on a thread of the caller's own that ends once it returns (the window
  /// opens it on a worker while the renderer is made): SDL's per-thread state for that thread
  /// (its error text) is let go before the thread ends, since SDL frees it only for its own.
  static std::unique_ptr<AudioDevice> OpenOnWorker();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  float Play(const std::string& clip) override;
  void SetEffectsOn(bool on) override;
  void SetMusicOn(bool on) override;
  /// Stops pulling samples while paused (the window is away): music and effects hold where they
  /// are and go on when it comes back. With effects and music both off nothing is pulled either.
  void SetPaused(bool paused);
  bool IsOpen() const { return _device != 0; }

 private:
  static void Callback(void* self, std::uint8_t* stream, int bytes);
  /// Runs the device while there is something to hear and the window is here.
  void Refresh();

  std::uint32_t _device = 0;
  bool _subsystem = false;
  std::unique_ptr<audio::Mixer> _mixer;
  bool _paused = false;
  bool _effectsOn = true;
  bool _musicOn = true;
};

}  // namespace platform::sdl
