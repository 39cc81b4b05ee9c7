// The browser build: the town in a WebGL2 canvas, driven by the page's animation frames.
//
// The page (page/index.html, page/page.js) takes the save's lock, loads this module and passes
// options as arguments:
//   --dt D              fixed frame time (tests); otherwise the real time between frames
//   --max-pixel-ratio R drawable pixels per CSS pixel at most (default 2, for the battery)
//   --no-antialias      a context without multisampling (pixel comparisons)
//   --input FILE        a pointer script in the page's file system, as `town --input`
//   --screenshot FILE --at S   a PNG of the frame that reaches game time S (repeatable)
//   --no-interface      the 3D frame only
//   --stop-at S         end the run once game time reaches S, as the desktop's quit does (the
//                       last save of the destroy hooks, then no more frames; tests read the state)
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "apps/common/Automation.h"
#include "apps/common/Layout.h"
#include "apps/common/Session.h"
#include "engine/core/DataError.h"
#include "engine/core/RunFrame.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/GameManager.h"
#include "game/core/SaveTransfer.h"
#include "platform/gles3/Renderer.h"
#include "platform/gles3/Screenshot.h"
#include "apps/common/PointerScript.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebHaptics.h"
#include "platform/web/WebPointer.h"
#include "platform/web/WebSaveExchange.h"
#include "platform/web/WebStore.h"

namespace {

constexpr const char* kCanvas = "#canvas";

EM_JS(void, town_page_message, (const char* kind, const char* text), {
  TownPage.message(UTF8ToString(kind), UTF8ToString(text));
});
EM_JS(void, town_page_first_frame, (double ms), { TownPage.firstFrame(ms); });
EM_JS(void, town_page_stopped, (), { TownPage.stopped(); });
EM_JS(void, town_page_context_restored, (), { TownPage.reload(); });
EM_JS(double, town_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });
// 0 top, 1 right, 2 bottom, 3 left, in CSS pixels.
EM_JS(double, town_safe_inset, (int side), { return TownPage.safeInset(side); });

struct Options {
  std::optional<float> dt;
  float maxPixelRatio = 2.0f;
  bool antialias = true;
  bool noInterface = false;
  std::optional<double> stopAt;
  app::AutomationOptions automation;
};

struct Game {
  Options options;
  std::unique_ptr<platform::web::WebHaptics> haptics;
  std::unique_ptr<platform::web::WebAudio> audio;
  std::unique_ptr<platform::web::WebSaveExchange> exchange;
  std::unique_ptr<app::Session> session;
  platform::web::WebStore* store = nullptr;
  std::unique_ptr<app::Automation> automation;
  platform::web::WebPointer pointer;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  glm::ivec2 drawable{0, 0};
  /// Drawable pixels a notch or rounded corner may hide: top, right, bottom, left.
  glm::vec4 safeArea{0.0f};
  double lastMs = 0.0;
  double startMs = 0.0;
  std::uint64_t frames = 0;
  bool hidden = false;
  bool contextLost = false;
  bool stopped = false;
  bool closing = false;
};

Game* gGame = nullptr;

double ParseNumber(const std::string& flag, const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0') throw engine::DataError(flag + " expects a number, got \"" + text + "\"");
  return v;
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) throw engine::DataError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--dt") {
      o.dt = static_cast<float>(ParseNumber(a, next()));
    } else if (a == "--max-pixel-ratio") {
      o.maxPixelRatio = static_cast<float>(ParseNumber(a, next()));
    } else if (a == "--no-antialias") {
      o.antialias = false;
    } else if (a == "--no-interface") {
      o.noInterface = true;
    } else if (a == "--stop-at") {
      o.stopAt = ParseNumber(a, next());
    } else if (a == "--input") {
      const std::string file = next();
      const char* text = nullptr;
      std::string content;
      if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) content.append(buffer, n);
        std::fclose(f);
        text = content.c_str();
      }
      if (text == nullptr) throw engine::DataError(file + ": cannot read the input file");
      o.automation.script = app::ParsePointerScript(content, file);
    } else if (a == "--screenshot") {
      o.automation.screenshots.push_back({next(), -1.0});
    } else if (a == "--at") {
      if (o.automation.screenshots.empty()) throw engine::DataError("--at follows a --screenshot FILE");
      o.automation.screenshots.back().at = ParseNumber(a, next());
    } else {
      throw engine::DataError("unknown option \"" + a + "\"");
    }
  }
  return o;
}

/// The canvas's CSS size, and its drawable size at the capped pixel ratio.
void FollowCanvasSize(Game& g) {
  double cssW = 0.0, cssH = 0.0;
  emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
  const double ratio = std::min(town_device_pixel_ratio(), static_cast<double>(g.options.maxPixelRatio));
  const glm::ivec2 want(std::max(1, static_cast<int>(std::lround(cssW * ratio))),
                        std::max(1, static_cast<int>(std::lround(cssH * ratio))));
  if (want != g.drawable) {
    emscripten_set_canvas_element_size(kCanvas, want.x, want.y);
    g.drawable = want;
  }
  g.pointer.SetSizes({static_cast<float>(cssW), static_cast<float>(cssH)}, glm::vec2(g.drawable));
  const float toPixels = cssW > 0.0 ? static_cast<float>(g.drawable.x / cssW) : 1.0f;
  g.safeArea = glm::vec4(static_cast<float>(town_safe_inset(0)), static_cast<float>(town_safe_inset(1)),
                         static_cast<float>(town_safe_inset(2)), static_cast<float>(town_safe_inset(3))) *
               toPixels;
}

void ApplySafeArea(const Game& g, engine::Screen& screen) {
  screen.safeTop = g.safeArea.x;
  screen.safeRight = g.safeArea.y;
  screen.safeBottom = g.safeArea.z;
  screen.safeLeft = g.safeArea.w;
}

void Frame(void*) {
  Game& g = *gGame;
  if (g.hidden || g.contextLost || g.stopped || g.closing) return;
  const double now = emscripten_get_now();
  engine::Scene& scene = g.session->GetScene();
  FollowCanvasSize(g);
  const float dt = g.options.dt ? *g.options.dt : static_cast<float>((now - g.lastMs) / 1000.0);
  g.lastMs = now;
  g.exchange->DeliverPending();
  if (g.closing) return;
  ApplySafeArea(g, scene.GetScreen());
  g.automation->BeforeStep(scene, dt);
  engine::FrameInput input;
  input.dt = dt;
  input.screenSize = glm::vec2(g.drawable);
  input.pointer = g.pointer.Take();
  engine::RunFrame(scene, std::move(input));
  ++g.frames;
  if (g.frames == 1) town_page_first_frame(emscripten_get_now() - g.startMs);
  g.automation->AfterFrame(scene, [&](const app::ScreenshotRequest& shot) {
    std::string message;
    if (!platform::gles3::SaveScreenshot(shot.file, g.drawable.x, g.drawable.y, message)) {
      std::cerr << "town: screenshot: " << message << "\n";
      return false;
    }
    return true;
  });
  if (g.options.stopAt && scene.Time() + (dt * 0.5) >= *g.options.stopAt) {
    g.stopped = true;
    g.session->Shutdown();
    g.store->CommitAndSync();
    town_page_stopped();
  }
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  Game& g = *gGame;
  if (e->hidden) {
    // Phones may never send pagehide or beforeunload: everything goes to the store now.
    g.hidden = true;
    g.pointer.Release();
    if (g.store != nullptr && !g.closing) g.store->CommitAndSync();
  } else if (g.hidden) {
    g.hidden = false;
    // The time away is not game time.
    g.lastMs = emscripten_get_now();
  }
  return EM_FALSE;
}

EM_BOOL OnUnload(int, const void*, void*) {
  if (gGame != nullptr && gGame->store != nullptr && !gGame->closing) gGame->store->CommitAndSync();
  return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void*) {
  Game& g = *gGame;
  g.contextLost = true;
  if (g.store != nullptr && !g.closing) g.store->CommitAndSync();
  town_page_message("context", "The graphics were lost; the game comes back as soon as the browser restores them.");
  return EM_TRUE;
}

EM_BOOL OnContextRestored(int, const void*, void*) {
  // Every GL object went with the old context: the page starts again from the saved game.
  town_page_context_restored();
  return EM_TRUE;
}

}  // namespace

extern "C" {
/// For tests: the layout of the interface and the units on screen, as `town --print-layout`.
EMSCRIPTEN_KEEPALIVE const char* town_layout() {
  static std::string text;
  text = gGame != nullptr && gGame->session ? app::DescribeLayout(gGame->session->GetScene()).dump() : "{}";
  return text.c_str();
}
/// For tests: the store's records and the state summary, as `town --dump-state`.
EMSCRIPTEN_KEEPALIVE const char* town_state() {
  static std::string text;
  text = gGame != nullptr && gGame->session ? gGame->session->DumpState().dump() : "{}";
  return text.c_str();
}
/// The settings panel's export and import, for tests that drive them without the panel.
EMSCRIPTEN_KEEPALIVE void town_export_save() {
  if (gGame != nullptr && gGame->session) game::ExportSave(gGame->session->GetScene());
}
EMSCRIPTEN_KEEPALIVE void town_import_save() {
  if (gGame != nullptr && gGame->session) game::ImportSave(gGame->session->GetScene());
}
/// Whether a held finger boosts the town now.
EMSCRIPTEN_KEEPALIVE int town_boosting() {
  if (gGame == nullptr || !gGame->session) return 0;
  const game::GameManager* gm = game::GameManager::Instance(gGame->session->GetScene());
  return gm != nullptr && gm->IsForced() ? 1 : 0;
}
/// The page is going away (pagehide): everything saved goes to the store now.
EMSCRIPTEN_KEEPALIVE void town_commit() { OnUnload(0, nullptr, nullptr); }
EMSCRIPTEN_KEEPALIVE double town_time() {
  return gGame != nullptr && gGame->session ? gGame->session->GetScene().Time() : 0.0;
}
}

int main(int argc, char** argv) {
  auto* g = new Game();  // lives as long as the page
  gGame = g;
  g->startMs = emscripten_get_now();
  try {
    g->options = ParseArgs(argc, argv);
  } catch (const engine::DataError& e) {
    town_page_message("error", e.what());
    return 1;
  }
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.antialias = g->options.antialias ? EM_TRUE : EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_LOW_POWER;
  g->context = emscripten_webgl_create_context(kCanvas, &attributes);
  if (g->context <= 0) {
    town_page_message("error",
                      "Tiny Town needs WebGL 2, which this browser does not offer (or has switched off). "
                      "Try an up-to-date Chrome, Firefox or Safari.");
    return 1;
  }
  emscripten_webgl_make_context_current(g->context);
  FollowCanvasSize(*g);

  g->haptics = std::make_unique<platform::web::WebHaptics>();
  g->audio = std::make_unique<platform::web::WebAudio>();
  g->exchange = std::make_unique<platform::web::WebSaveExchange>([g] {
    // The running town must not save over the imported records.
    g->closing = true;
    return g->store->CommitAndSync();
  });
  auto store = std::make_unique<platform::web::WebStore>();
  g->store = store.get();
  if (const std::optional<std::string> problem = app::StoreProblem(*store)) {
    town_page_message("error", ("Tiny Town cannot start: " + *problem + ".").c_str());
    return 1;
  }
  app::SessionOptions so;
  so.assetDir = "/assets";
  so.screen.width = static_cast<float>(g->drawable.x);
  so.screen.height = static_cast<float>(g->drawable.y);
  ApplySafeArea(*g, so.screen);
  so.haptics = g->haptics.get();
  so.audio = g->audio.get();
  try {
    g->session = std::make_unique<app::Session>(so, std::move(store));
  } catch (const engine::DataError& e) {
    town_page_message("error", (std::string("The game's data is damaged: ") + e.what()).c_str());
    return 1;
  }
  engine::Scene& scene = g->session->GetScene();
  scene.SetSaveExchange(g->exchange.get());
  try {
    scene.System<platform::gles3::Renderer>().SetInterfaceEnabled(!g->options.noInterface);
  } catch (const std::exception& e) {
    town_page_message("error", (std::string("The graphics cannot start: ") + e.what()).c_str());
    return 1;
  }
  g->automation = std::make_unique<app::Automation>(std::move(g->options.automation));
  g->pointer.Install(kCanvas);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(nullptr, [](int, const void*, void*) -> const char* {
    OnUnload(0, nullptr, nullptr);
    return nullptr;
  });
  emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, OnContextRestored);
  g->lastMs = emscripten_get_now();
  emscripten_set_main_loop_arg(Frame, nullptr, 0, 0);
  return 0;
}
