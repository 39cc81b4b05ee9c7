#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/web/WebPointer.h"

namespace engine {
class KeyValueStore;
class Scene;
}  // namespace engine

namespace platform::web {

class Canvas;
class WebSaveExchange;

struct FrameLoopOptions {
  /// A fixed frame time in seconds, for reproducible runs; otherwise the real time between the
  /// page's animation frames.
  std::optional<float> fixedDeltaTime;
};

/// The browser's frame source, the same shape as the desktop's `platform::sdl::FrameLoop`: the
/// page's animation frames feed the pointer, step the scene (which renders as its last phase)
/// and the browser presents the canvas.
///
/// - The canvas's drawable size in pixels and the page's safe-area insets are the scene's
///   screen, refreshed every frame; touch and mouse arrive through `WebPointer`.
/// - With the scene's battery saver on, every other animation frame is drawn (30 a second on a
///   60 Hz screen) and the canvas's pixel ratio is capped at `Canvas::kSaverPixelRatio`.
/// - A hidden page pauses: no frames are stepped, a held pointer is lifted, the store commits
///   at once (phones may never send pagehide or beforeunload) and `pauseChanged` hears of it.
///   Coming back resumes without counting the time away. Pagehide and beforeunload commit too.
/// - A phone held sideways pauses the same way while the page shows its "turn your phone" card
///   (as the page's geometry says, read every animation frame), and turning it upright resumes; a
///   page loaded sideways steps no frame until then, so the town is laid out upright from its
///   first frame.
/// - A lost WebGL context stops the frames and commits, and the page says so; every GL object
///   went with it, so a restored context reloads the page, which starts from the saved game.
/// - With a `WebSaveExchange`, a code the page hands over reaches the game at the start of a
///   frame, and the reload after an import stops the frames for good and commits first: from
///   then on nothing of the running town reaches the store.
/// - `Run` starts the frames and returns at once (the browser calls back). When `afterFrame`
///   returns false the frames end and `ended` runs (the app shuts its session down).
///
/// One loop per page: it lives as long as the page, from `Run` on.
class FrameLoop {
 public:
  FrameLoop(Canvas& canvas, engine::Scene& scene, engine::KeyValueStore* store, WebSaveExchange* exchange,
            FrameLoopOptions options = {});

  /// Before each step, with the frame's dt (automation queues scripted pointer events here).
  std::function<void(float dt)> beforeStep;
  /// After each frame is drawn; returning false ends the frames.
  std::function<bool()> afterFrame;
  /// When the page is hidden (true) and shown again (false).
  std::function<void(bool paused)> pauseChanged;
  /// Once the frames have ended through `afterFrame`.
  std::function<void()> ended;

  /// Installs the page's handlers and starts the animation frames; returns at once.
  void Run();
  bool Paused() const { return _hidden || _sideways; }
  std::uint64_t FramesDrawn() const { return _frames; }

  /// The page is going away (pagehide, beforeunload): what was saved goes to the store now.
  void CommitNow();
  // The page's events (the handlers call these).
  void Frame();
  void VisibilityChanged(bool hidden);
  void SidewaysChanged(bool sideways);
  void ContextLost();
  void ContextRestored();

 private:
  Canvas& _canvas;
  engine::Scene& _scene;
  engine::KeyValueStore* _store;
  WebSaveExchange* _exchange;
  FrameLoopOptions _options;
  WebPointer _pointer;
  double _lastMs = 0.0;
  std::uint64_t _frames = 0;
  /// Pauses `reason` (`_hidden` or `_sideways`) or ends it; the loop pauses while either holds.
  void Hold(bool& reason, bool held);

  bool _hidden = false;
  bool _sideways = false;
  /// With the battery saver on: the next animation frame is skipped.
  bool _skipNext = false;
  bool _contextLost = false;
  /// `afterFrame` ended the frames.
  bool _ended = false;
  /// The page reloads after an import: no more frames and no more commits.
  bool _closing = false;
};

}  // namespace platform::web
