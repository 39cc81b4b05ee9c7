#include "platform/web/WebHaptics.h"

#include <emscripten.h>

namespace {

// Milliseconds of vibration; browsers without the call (or without a motor) ignore it.
EM_JS(void, town_vibrate, (int ms), {
  if (navigator.vibrate) {
    try {
      navigator.vibrate(ms);
    } catch (e) {
    }
  }
});

}  // namespace

namespace platform::web {

void WebHaptics::Play(engine::HapticPreset preset) { town_vibrate(preset == engine::HapticPreset::Light ? 10 : 25); }

}  // namespace platform::web
