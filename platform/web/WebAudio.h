#pragma once

#include <memory>
#include <string>

#include "engine/platform/Audio.h"
#include "platform/audio/Mixer.h"

namespace platform::web {

/// The game's sound through Web Audio: a script node on the page pulls mono samples from the
/// shared `Mixer` (`town_audio_mix`, exported). Browsers start audio suspended until the
/// player touches the page; the page resumes it on the first touch. Until then (or with no
/// Web Audio at all) clips still report their lengths, so sources play for as long as they
/// would have. Everything runs on the page's one thread, so no lock is needed.
class WebAudio final : public engine::AudioOut {
 public:
  WebAudio();
  ~WebAudio() override;
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  float Play(const std::string& clip) override;
  void SetEffectsOn(bool on) override { _mixer->SetEffectsOn(on); }
  void SetMusicOn(bool on) override { _mixer->SetMusicOn(on); }
  audio::Mixer& GetMixer() { return *_mixer; }

 private:
  std::unique_ptr<audio::Mixer> _mixer;
};

}  // namespace platform::web
