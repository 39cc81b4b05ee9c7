#include "platform/web/FrameLoop.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "engine/core/RunFrame.h"
#include "engine/core/Scene.h"
#include "engine/store/KeyValueStore.h"
#include "platform/web/Canvas.h"
#include "platform/web/Page.h"
#include "platform/web/WebSaveExchange.h"

namespace {

platform::web::FrameLoop* gLoop = nullptr;

EM_JS(void, town_page_reload, (), { TownPage.reload(); });

void OnFrame(void* loop) { static_cast<platform::web::FrameLoop*>(loop)->Frame(); }

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* loop) {
  static_cast<platform::web::FrameLoop*>(loop)->VisibilityChanged(e->hidden != 0);
  return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void* loop) {
  static_cast<platform::web::FrameLoop*>(loop)->ContextLost();
  return EM_TRUE;
}

EM_BOOL OnContextRestored(int, const void*, void* loop) {
  static_cast<platform::web::FrameLoop*>(loop)->ContextRestored();
  return EM_TRUE;
}

const char* OnBeforeUnload(int, const void*, void* loop) {
  static_cast<platform::web::FrameLoop*>(loop)->CommitNow();
  return nullptr;
}

}  // namespace

extern "C" {
/// The page is going away (pagehide): everything saved goes to the store now.
EMSCRIPTEN_KEEPALIVE void town_commit() {
  if (gLoop != nullptr) gLoop->CommitNow();
}
}

namespace platform::web {

FrameLoop::FrameLoop(Canvas& canvas, engine::Scene& scene, engine::KeyValueStore* store, WebSaveExchange* exchange,
                     FrameLoopOptions options)
    : _canvas(canvas), _scene(scene), _store(store), _exchange(exchange), _options(options) {
  if (_exchange != nullptr) {
    _exchange->beforeReload = [this] {
      // The running town must not save over the imported records.
      _closing = true;
      return _store == nullptr || _store->CommitAndSync();
    };
  }
}

void FrameLoop::Run() {
  gLoop = this;
  _pointer.SetSizes(_canvas.CssSize(), glm::vec2(_canvas.DrawableSize()));
  _pointer.Install(Canvas::kSelector);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(this, OnBeforeUnload);
  emscripten_set_webglcontextlost_callback(Canvas::kSelector, this, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback(Canvas::kSelector, this, EM_FALSE, OnContextRestored);
  _lastMs = emscripten_get_now();
  emscripten_set_main_loop_arg(OnFrame, this, 0, 0);
}

void FrameLoop::Frame() {
  if (_hidden || _contextLost || _ended || _closing) return;
  // Read every animation frame: the page's turn card comes and goes with a turn of the phone,
  // and a page loaded sideways draws no frame, the first included, until it is turned upright.
  SidewaysChanged(CurrentPageGeometry().sideways != 0.0);
  if (_sideways) return;
  // The battery saver draws every other animation frame; the frame time is the real time
  // between the frames drawn.
  if (_scene.BatterySaver()) {
    _skipNext = !_skipNext;
    if (!_skipNext) return;
  } else {
    _skipNext = false;
  }
  const double now = emscripten_get_now();
  _canvas.SetBatterySaver(_scene.BatterySaver());
  _canvas.Refresh();
  _pointer.SetSizes(_canvas.CssSize(), glm::vec2(_canvas.DrawableSize()));
  const float dt = _options.fixedDeltaTime ? *_options.fixedDeltaTime : static_cast<float>((now - _lastMs) / 1000.0);
  _lastMs = now;
  if (_exchange != nullptr) _exchange->DeliverPending();
  if (_closing) return;
  _canvas.ApplySafeArea(_scene.GetScreen());
  if (beforeStep) beforeStep(dt);
  engine::FrameInput input;
  input.dt = dt;
  input.screenSize = glm::vec2(_canvas.DrawableSize());
  input.pointer = _pointer.Take();
  engine::RunFrame(_scene, std::move(input));
  ++_frames;
  if (afterFrame && !afterFrame()) {
    _ended = true;
    if (ended) ended();
  }
}

void FrameLoop::VisibilityChanged(bool hidden) {
  if (hidden) CommitNow();
  Hold(_hidden, hidden);
}

void FrameLoop::SidewaysChanged(bool sideways) { Hold(_sideways, sideways); }

void FrameLoop::Hold(bool& reason, bool held) {
  const bool was = Paused();
  reason = held;
  if (Paused() == was) return;
  if (Paused()) {
    _pointer.Release();
    // Before the commit: what the game saves on going away (the time it was last seen) goes with it.
    _scene.SetPaused(true);
    CommitNow();
  } else {
    // The time away, or turned sideways, is not game time.
    _lastMs = emscripten_get_now();
    _scene.SetPaused(false);
  }
  if (pauseChanged) pauseChanged(Paused());
}

void FrameLoop::CommitNow() {
  if (_store != nullptr && !_closing) _store->CommitAndSync();
}

void FrameLoop::ContextLost() {
  _contextLost = true;
  CommitNow();
  ShowPageMessage("context", "The graphics were lost; the game comes back as soon as the browser restores them.");
}

void FrameLoop::ContextRestored() { town_page_reload(); }

}  // namespace platform::web
