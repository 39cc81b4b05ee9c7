#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/WallClock.h"
#include "engine/store/KeyValueStore.h"

namespace app {

/// What every build of the game shares at start: the asset folder, the balance asset, the save
/// store and the town scene, woken and ready for its first frame.
struct SessionOptions {
  std::filesystem::path assetDir;
  std::string sceneFile = "scenes/Town.json";
  std::uint64_t seed = 1;
  /// A balance asset to play instead of the asset folder's (a designer's variant); empty for none.
  std::filesystem::path balanceFile;
  /// The drawable size in pixels the scene wakes with (the canvas and camera fit to it).
  engine::Screen screen;
  /// The platform's haptics and sound, set before the scene wakes; null for none. They must
  /// outlive the session.
  engine::Haptics* haptics = nullptr;
  engine::AudioOut* audio = nullptr;
  /// The platform's wall clock (UTC), set before the scene wakes; null for none (nothing is then
  /// paid for time away, and the save's last-seen time is left as it is). It must outlive the
  /// session.
  engine::WallClock* clock = nullptr;
};

class Session {
 public:
  /// Loads everything; bad data throws `engine::DataError` with a message for the designer.
  Session(const SessionOptions& options, std::unique_ptr<engine::KeyValueStore> store);
  ~Session();

  engine::Scene& GetScene() { return *_scene; }
  engine::KeyValueStore& Store() { return *_store; }
  /// Runs the destroy hooks (the last save), commits and syncs the store.
  void Shutdown();

  /// The store's records and a summary of the state, for automation. After `Shutdown` the
  /// summary is the state as it was at shutdown.
  nlohmann::json DumpState() const;

 private:
  nlohmann::json Summary() const;
  /// The summary taken at shutdown; null before.
  std::unique_ptr<nlohmann::json> _finalSummary;
  std::unique_ptr<engine::KeyValueStore> _store;
  std::unique_ptr<engine::Scene> _scene;
};

/// Why the game must not start on `store`, in one line for the player (no program name), or
/// nothing when it is ready: another copy owns it, or it could not be read (a fresh game would
/// replace the save it holds).
std::optional<std::string> StoreProblem(const engine::KeyValueStore& store);
/// What was not saved, in one line for the player, when the store still fails to commit at exit;
/// nothing when everything reached it.
std::optional<std::string> UnsavedAtExit(const engine::KeyValueStore& store);

/// The save folder of the user: $XDG_DATA_HOME/tiny-town, or ~/.local/share/tiny-town.
std::filesystem::path DefaultSaveDir();

}  // namespace app
