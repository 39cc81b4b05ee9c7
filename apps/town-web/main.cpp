// The browser build: the town in a WebGL2 canvas, driven by the page's animation frames
// (platform/web's `FrameLoop`).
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
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <emscripten.h>

#include "apps/common/Automation.h"
#include "apps/common/Layout.h"
#include "apps/common/Session.h"
#include "apps/common/Startup.h"
#include "engine/core/DataError.h"
#include "game/core/GameManager.h"
#include "game/core/SaveTransfer.h"
#include "platform/gles3/Renderer.h"
#include "platform/gles3/Screenshot.h"
#include "platform/web/Canvas.h"
#include "platform/web/FrameLoop.h"
#include "platform/web/Page.h"
#include "platform/web/WebAudio.h"
#include "platform/headless/SetClock.h"
#include "platform/web/WebClock.h"
#include "platform/web/WebHaptics.h"
#include "platform/web/WebSaveExchange.h"
#include "platform/web/WebStore.h"

namespace {

EM_JS(void, town_page_first_frame, (double ms), { TownPage.firstFrame(ms); });
EM_JS(void, town_page_stopped, (), { TownPage.stopped(); });
// The page calls town_atlases_ready once the interface's atlases are in /interface: what its
// workers baked, or what it baked itself for a worker that failed or is late.
EM_JS(void, town_page_when_atlases, (), { TownPage.whenAtlases(); });
EM_JS(void, town_page_store_healed, (const char* text), { TownPage.storeHealed(UTF8ToString(text)); });

struct Options {
  std::optional<float> dt;
  platform::web::CanvasOptions canvas;
  bool noInterface = false;
  std::optional<double> stopAt;
  /// `--now`: the wall clock at these UTC seconds, moving on with the frames (tests compare the
  /// records with `town --headless --now`); otherwise `Date.now`.
  std::optional<double> now;
  app::StartOptions start;
};

/// Everything of the running game; it lives as long as the page.
struct Game {
  /// `Date.now`: what a test sets through the page's clock.
  platform::web::WebClock clock;
  /// The clock `--now` sets, moved on after every frame as the headless driver moves its own.
  platform::SetClock setClock;
  bool clockSet = false;
  std::unique_ptr<platform::web::Canvas> canvas;
  std::unique_ptr<platform::web::WebHaptics> haptics;
  std::unique_ptr<platform::web::WebAudio> audio;
  std::unique_ptr<platform::web::WebSaveExchange> exchange;
  std::unique_ptr<app::Session> session;
  std::unique_ptr<app::Automation> automation;
  std::unique_ptr<platform::web::FrameLoop> loop;
  /// The frame time the loop handed to the last step.
  float dt = 0.0f;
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
  o.start.assets = "/assets";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) throw engine::DataError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--dt") {
      o.dt = static_cast<float>(ParseNumber(a, next()));
    } else if (a == "--max-pixel-ratio") {
      o.canvas.maxPixelRatio = static_cast<float>(ParseNumber(a, next()));
    } else if (a == "--no-antialias") {
      o.canvas.antialias = false;
    } else if (a == "--no-interface") {
      o.noInterface = true;
    } else if (a == "--stop-at") {
      o.stopAt = ParseNumber(a, next());
    } else if (a == "--now") {
      o.now = ParseNumber(a, next());
    } else if (a == "--input") {
      o.start.input = next();
    } else if (a == "--screenshot") {
      o.start.screenshots.push_back({next(), -1.0});
    } else if (a == "--at") {
      if (o.start.screenshots.empty()) throw engine::DataError("--at follows a --screenshot FILE");
      o.start.screenshots.back().at = ParseNumber(a, next());
    } else {
      throw engine::DataError("unknown option \"" + a + "\"");
    }
  }
  return o;
}

bool Fail(const std::string& message) {
  platform::web::ShowPageMessage("error", message);
  return false;
}

/// Starts the game on the page; false (with the page's message) when it cannot.
bool StartGame(Game& g, int argc, char** argv, double startMs) {
  Options options;
  app::Start start;
  try {
    options = ParseArgs(argc, argv);
    start = app::PrepareStart(options.start);
  } catch (const engine::DataError& e) {
    return Fail(e.what());
  }
  g.canvas = platform::web::Canvas::Create(options.canvas);
  if (!g.canvas) {
    return Fail(
        "Tiny Town needs WebGL 2, which this browser does not offer (or has switched off). "
        "Try an up-to-date Chrome, Firefox or Safari.");
  }
  g.haptics = std::make_unique<platform::web::WebHaptics>();
  g.audio = std::make_unique<platform::web::WebAudio>();
  g.exchange = std::make_unique<platform::web::WebSaveExchange>();
  auto store = std::make_unique<platform::web::WebStore>();
  platform::web::WebStore* storeView = store.get();
  if (const std::optional<std::string> problem = app::StoreProblem(*store)) {
    return Fail("Tiny Town cannot start: " + *problem + ".");
  }
  // A save the store healed at open: the player hears of it once, over the game.
  if (const std::string notice = store->OpenNotice(); !notice.empty()) town_page_store_healed(notice.c_str());
  start.session.screen = g.canvas->Screen();
  start.session.haptics = g.haptics.get();
  start.session.audio = g.audio.get();
  if (options.now) {
    g.setClock.Set(*options.now);
    g.clockSet = true;
  }
  start.session.clock = g.clockSet ? static_cast<engine::WallClock*>(&g.setClock) : &g.clock;
  try {
    g.session = std::make_unique<app::Session>(start.session, std::move(store));
  } catch (const engine::DataError& e) {
    return Fail(std::string("The game's data is damaged: ") + e.what());
  }
  engine::Scene& scene = g.session->GetScene();
  scene.SetSaveExchange(g.exchange.get());
  try {
    scene.System<platform::gles3::Renderer>().SetInterfaceEnabled(!options.noInterface);
  } catch (const std::exception& e) {
    return Fail(std::string("The graphics cannot start: ") + e.what());
  }
  g.automation = std::make_unique<app::Automation>(std::move(start.automation));

  platform::web::FrameLoopOptions loopOptions;
  loopOptions.fixedDeltaTime = options.dt;
  g.loop = std::make_unique<platform::web::FrameLoop>(*g.canvas, scene, storeView, g.exchange.get(), loopOptions);
  platform::web::FrameLoop& loop = *g.loop;
  // The lambdas outlive this call: they hold the page's game, never this frame's locals.
  Game* game = &g;
  loop.beforeStep = [game](float dt) {
    game->dt = dt;
    game->automation->BeforeStep(game->session->GetScene(), dt);
  };
  loop.afterFrame = [game, startMs, stopAt = options.stopAt] {
    engine::Scene& scene = game->session->GetScene();
    if (game->clockSet) game->setClock.Advance(game->dt);
    if (game->loop->FramesDrawn() == 1) town_page_first_frame(emscripten_get_now() - startMs);
    game->automation->AfterFrame(scene, [&](const app::ScreenshotRequest& shot) {
      const glm::ivec2 size = game->canvas->DrawableSize();
      std::string message;
      if (!platform::gles3::SaveScreenshot(shot.file, size.x, size.y, message)) {
        std::cerr << "town: screenshot: " << message << "\n";
        return false;
      }
      return true;
    });
    return !(stopAt && scene.Time() + (game->dt * 0.5) >= *stopAt);
  };
  // Hidden, the page pulls no sound.
  loop.pauseChanged = [game](bool paused) { game->audio->SetPaused(paused); };
  loop.ended = [game] {
    game->session->Shutdown();
    town_page_stopped();
  };
  // The town is loaded; its frames start once the interface's atlases are baked.
  town_page_when_atlases();
  return true;
}

}  // namespace

extern "C" {
/// The atlases the page's workers baked are in /interface: the frames start.
EMSCRIPTEN_KEEPALIVE void town_atlases_ready() {
  if (gGame != nullptr && gGame->loop) gGame->loop->Run();
}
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
/// For tests: whether the frames are paused (the page hidden, or the phone held sideways).
EMSCRIPTEN_KEEPALIVE int town_paused() { return gGame != nullptr && gGame->loop && gGame->loop->Paused() ? 1 : 0; }
/// For tests: the frames drawn so far.
EMSCRIPTEN_KEEPALIVE double town_frames() {
  return gGame != nullptr && gGame->loop ? static_cast<double>(gGame->loop->FramesDrawn()) : 0.0;
}
EMSCRIPTEN_KEEPALIVE double town_time() {
  return gGame != nullptr && gGame->session ? gGame->session->GetScene().Time() : 0.0;
}
}

int main(int argc, char** argv) {
  const double startMs = emscripten_get_now();
  gGame = new Game();  // lives as long as the page
  return StartGame(*gGame, argc, argv, startMs) ? 0 : 1;
}
