#pragma once

#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Screen.h"

namespace platform::web {

struct CanvasOptions {
  /// Drawable pixels per CSS pixel at most (2 by default, for the battery).
  float maxPixelRatio = 2.0f;
  /// A multisampled context (off for pixel comparisons).
  bool antialias = true;
};

/// The page's canvas ("#canvas") with its WebGL2 context, current from creation: the browser's
/// counterpart of the desktop `Window`. The drawable follows the canvas's CSS size times the
/// device pixel ratio, capped (lower with the battery saver); the safe-area insets are the ones
/// the page measures, in drawable pixels. The size and the insets come from
/// `CurrentPageGeometry`.
class Canvas {
 public:
  static constexpr const char* kSelector = "#canvas";
  /// Drawable pixels per CSS pixel at most with the battery saver on.
  static constexpr float kSaverPixelRatio = 1.5f;

  /// The canvas and its context, sized to the page; null when the browser offers no WebGL 2
  /// (or has switched it off).
  static std::unique_ptr<Canvas> Create(const CanvasOptions& options);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// Follows the canvas's CSS size and the pixel ratio (resizing the drawable when it changed)
  /// and the insets, as the page last measured them.
  void Refresh();
  /// Caps the pixel ratio at `kSaverPixelRatio` too from the next `Refresh`.
  void SetBatterySaver(bool on) { _saver = on; }
  glm::vec2 CssSize() const { return _cssSize; }
  glm::ivec2 DrawableSize() const { return _drawable; }
  /// The drawable size and the insets as the scene's screen.
  engine::Screen Screen() const;
  /// Copies the insets to `screen` (its size is the frame's to set).
  void ApplySafeArea(engine::Screen& screen) const;

 private:
  explicit Canvas(const CanvasOptions& options) : _options(options) {}

  CanvasOptions _options;
  bool _saver = false;
  glm::vec2 _cssSize{0.0f};
  glm::ivec2 _drawable{0, 0};
  /// Drawable pixels a notch or rounded corner may hide: top, right, bottom, left.
  glm::vec4 _safeArea{0.0f};
};

}  // namespace platform::web
