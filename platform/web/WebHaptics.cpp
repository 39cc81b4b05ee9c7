#include "platform/web/WebHaptics.h"

#include <emscripten.h>

namespace {

// Milliseconds of vibration. Browsers block (and log) a call before the page's first gesture,
// and a hidden page has no player holding it: neither calls at all. The page marks the first
// real (trusted) end of a touch, click or key; where the browser keeps its own record of a
// gesture (`navigator.userActivation`), that must say so too.
EM_JS(void, town_vibrate, (int ms), {
  if (!navigator.vibrate || document.visibilityState !== 'visible' || !window.townTouched) return;
  const activation = navigator.userActivation;
  if (activation && !activation.hasBeenActive) return;
  try {
    navigator.vibrate(ms);
  } catch (e) {
  }
});

EM_JS(int, town_can_vibrate, (), { return typeof navigator.vibrate === 'function' ? 1 : 0; });

}  // namespace

namespace platform::web {

void WebHaptics::Play(engine::HapticPreset preset) { town_vibrate(preset == engine::HapticPreset::Light ? 10 : 25); }

bool WebHaptics::Available() const { return town_can_vibrate() == 1; }

}  // namespace platform::web
