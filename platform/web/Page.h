#pragma once

#include <string>

namespace platform::web {

/// Shows `text` in the page's message box over the game (the loading bar goes). `kind` says
/// why: "error" (the game cannot start) or "context" (the graphics were lost).
void ShowPageMessage(const std::string& kind, const std::string& text);

/// The page's geometry as the page last measured it. The page keeps it in the game's memory
/// and measures it again on the events that change it (a resize of the window or of the
/// canvas, a turn, new insets, the phone held sideways or upright), so a frame reads it without
/// a call out to the page. The pixel ratio is not in it: its change is not heard reliably (a
/// ratio Chromium emulates changes with no event of a resolution query, and the resize that
/// comes with it may come before it), so a frame reads it as it is (`DevicePixelRatio`).
struct PageGeometry {
  /// The canvas's CSS size (its bounding box).
  double cssWidth = 0.0;
  double cssHeight = 0.0;
  /// The safe area's insets in CSS pixels: top, right, bottom, left.
  double insets[4] = {0.0, 0.0, 0.0, 0.0};
  /// 1 while the page shows its "turn your phone" card (a phone held sideways), else 0.
  double sideways = 0.0;
};

/// The geometry now; the first call has the page measure it and keep it up to date from then on.
const PageGeometry& CurrentPageGeometry();

/// `window.devicePixelRatio`: drawable pixels per CSS pixel at the full resolution.
double DevicePixelRatio();

}  // namespace platform::web
