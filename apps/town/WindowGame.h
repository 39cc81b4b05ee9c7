#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "apps/town/TownOptions.h"
#include "engine/store/KeyValueStore.h"

/// Runs the game in its desktop window until it closes (or the automation ends it); returns
/// the exit code. `start` is when the process began, for the first-frame report. A failure to
/// open the window or its GL context is one message on stderr and a non-zero exit. The game's
/// saves go to `store`, which must be ready. What was not saved is said at exit, in a message
/// box too unless the run is automated.
int RunWindow(const TownOptions& options, std::chrono::steady_clock::time_point start,
              std::unique_ptr<engine::KeyValueStore> store);
/// Shows why the game cannot start in a message box, unless the run is automated (a script, a
/// screenshot or a set end: nobody would be there to close it).
void ShowStartProblem(const TownOptions& options, const std::string& problem);
