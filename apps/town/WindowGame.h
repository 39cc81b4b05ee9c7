#pragma once

#include <chrono>

#include "apps/town/TownOptions.h"

/// Runs the game in its desktop window until it closes (or the automation ends it); returns
/// the exit code. `start` is when the process began, for the first-frame report. A failure to
/// open the window or its GL context is one message on stderr and a non-zero exit.
int RunWindow(const TownOptions& options, std::chrono::steady_clock::time_point start);
