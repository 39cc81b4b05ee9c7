#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/Automation.h"
#include "apps/common/Session.h"
#include "engine/core/Screen.h"
#include "engine/store/KeyValueStore.h"

namespace app {

/// What a front end's command line says about the town it starts, in the terms every build
/// shares (`town`, the window, the page).
struct StartOptions {
  std::filesystem::path assets;
  std::string scene = "scenes/Town.json";
  std::uint64_t seed = 1;
  /// The screen the scene wakes with: the drawable size in pixels (or the size asked for, until
  /// the platform reports its own) and the insets a notch hides.
  engine::Screen screen;
  /// A pointer script file (`--input`).
  std::optional<std::filesystem::path> input;
  std::vector<ScreenshotRequest> screenshots;
  std::optional<double> quitAfter;
};

/// What a run reads before its town loads.
struct Start {
  SessionOptions session;
  AutomationOptions automation;
};

/// The start of every front end: the session's options filled and the pointer script read. A
/// script that cannot be read or has a bad line throws `engine::DataError`, before anything
/// loads. The platform adds its sound and haptics to `session` (or to the scene) itself.
Start PrepareStart(const StartOptions& options);

/// The sequence after an import replaced the saved records: the town in memory goes without
/// saving (its store is taken from the scene first, so no destroy hook writes over the
/// imported records), the old store is closed (giving up the save folder's lock), `openStore`
/// opens it again and the town loads from it with `options`. Returns why the reopened store
/// cannot be used, in one line for the player; `session` is then empty.
std::optional<std::string> ReloadAfterImport(std::unique_ptr<Session>& session, const SessionOptions& options,
                                             const std::function<std::unique_ptr<engine::KeyValueStore>()>& openStore);

}  // namespace app
