#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class KeyValueStore;
class Scene;
}  // namespace engine

namespace game {

/// The player's switches from the settings panel, kept in the store under "Preferences", apart
/// from the game's records. Sound, music and haptics are on until the player switches them off;
/// the battery saver is off until switched on (a record from before it reads as off).
struct Preferences {
  static constexpr std::string_view kKey = "Preferences";

  /// Sound effects.
  bool sound = true;
  /// The music loop.
  bool music = true;
  bool haptics = true;
  /// Fewer frames and a smaller drawing scale (`engine::Scene::SetBatterySaver`).
  bool batterySaver = false;

  /// The record's JSON text, e.g. {"sound":true,"music":false,"haptics":true,"batterySaver":false}.
  std::string GetData() const;
  /// The record in `text`; nothing when it is not a JSON object. A missing or non-boolean
  /// field keeps its default, unknown fields are ignored.
  static std::optional<Preferences> Parse(std::string_view text);

  /// The stored preferences; the defaults without a store or a readable record (a switch
  /// lost costs the player one tap, so an unreadable record is not kept aside).
  static Preferences Load(const engine::KeyValueStore* store);
  /// Sets the record and saves it; nothing without a store.
  void Save(engine::KeyValueStore* store) const;
  /// Switches the scene's sound effects, music, haptics and battery saver to match.
  void Apply(engine::Scene& scene) const;

  bool operator==(const Preferences&) const = default;
};

}  // namespace game
