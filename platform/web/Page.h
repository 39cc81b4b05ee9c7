#pragma once

#include <string>

namespace platform::web {

/// Shows `text` in the page's message box over the game (the loading bar goes). `kind` says
/// why: "error" (the game cannot start) or "context" (the graphics were lost).
void ShowPageMessage(const std::string& kind, const std::string& text);

}  // namespace platform::web
