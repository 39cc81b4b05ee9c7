/*
 * Keeps the player's switches as a JSON record and hands them to the scene. Load falls back to the
 * defaults when the store, the record or a readable object is missing, so it has no failure to
 * report. Save and Apply don't call each other: a changed switch needs Apply to take effect now
 * and Save to be remembered.
 */
#include "game/core/Preferences.h"

#include <nlohmann/json.hpp>

#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/store/KeyValueStore.h"

namespace game {

namespace {

void ReadBool(const nlohmann::json& doc, const char* name, bool& out) {
  auto it = doc.find(name);
  if (it != doc.end() && it->is_boolean()) out = it->get<bool>();
}

}  // namespace

std::string Preferences::GetData() const {
  auto text = [](bool b) { return b ? "true" : "false"; };
  return std::string("{\"sound\":") + text(sound) + ",\"music\":" + text(music) + ",\"haptics\":" + text(haptics) +
         ",\"batterySaver\":" + text(batterySaver) + "}";
}

std::optional<Preferences> Preferences::Parse(std::string_view text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  // Starts from the defaults, which ReadBool overwrites only with a real boolean:
  // {"music":false,"sound":0} gives music off and sound still on.
  Preferences p;
  ReadBool(doc, "sound", p.sound);
  ReadBool(doc, "music", p.music);
  ReadBool(doc, "haptics", p.haptics);
  ReadBool(doc, "batterySaver", p.batterySaver);
  return p;
}

Preferences Preferences::Load(const engine::KeyValueStore* store) {
  if (store == nullptr) return {};
  const std::optional<std::string> text = store->GetString(kKey);
  if (!text) return {};
  return Parse(*text).value_or(Preferences{});
}

void Preferences::Save(engine::KeyValueStore* store) const {
  if (store == nullptr) return;
  store->SetString(kKey, GetData());
  store->Save();
}

void Preferences::Apply(engine::Scene& scene) const {
  // Without an audio output the first two switches are skipped, but haptics and the battery saver
  // are still set.
  if (engine::AudioOut* out = scene.Audio()) {
    out->SetEffectsOn(sound);
    out->SetMusicOn(music);
  }
  scene.SetHapticsOn(haptics);
  scene.SetBatterySaver(batterySaver);
}

}  // namespace game
