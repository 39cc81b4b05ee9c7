/*
 * Polls the store's trouble in each late tick and mirrors it on a panel, touching the label and
 * the panel only when something changed.
 */
#include "game/ui/SaveNotice.h"

#include <optional>

#include "engine/core/Scene.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace game {

void SaveNotice::Describe(engine::FieldTable<SaveNotice>& t) {
  t.Field("panel", &SaveNotice::panel).Field("text", &SaveNotice::text);
}

std::string SaveNotice::Line(const std::string& reason) { return "Not saved: " + reason + " (retrying)"; }

// `_shown` starts out true, so this call gets past the equality check in `Show` and really
// deactivates the panel.
void SaveNotice::Start() { Show(false); }

void SaveNotice::LateUpdate() {
  // Late: the frame's commit comes after every update, so this reads the last frame's outcome.
  const engine::KeyValueStore* store = GetScene().Store();
  const std::optional<engine::KeyValueStore::Trouble> trouble =
      store != nullptr ? store->CurrentTrouble() : std::nullopt;
  // The line is rebuilt when trouble begins or its reason changes, and before the panel turns
  // visible.
  if (trouble && (!_shown || trouble->reason != _shownReason)) {
    _shownReason = trouble->reason;
    if (text != nullptr) text->SetText(Line(trouble->reason));
  }
  Show(trouble.has_value());
}

void SaveNotice::Show(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  if (panel != nullptr) panel->Object().SetActive(shown);
}

}  // namespace game
