#include "apps/town/WindowGame.h"

#include <cctype>
#include <future>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "apps/common/Automation.h"
#include "apps/common/Layout.h"
#include "apps/common/Session.h"
#include "apps/common/Startup.h"
#include "engine/core/DataError.h"
#include "platform/gles3/Renderer.h"
#include "platform/gles3/Screenshot.h"
#include "platform/sdl/AudioDevice.h"
#include "platform/sdl/ClipboardSaveExchange.h"
#include "platform/sdl/FrameLoop.h"
#include "platform/headless/SetClock.h"
#include "platform/sdl/RumbleHaptics.h"
#include "platform/sdl/SystemClock.h"
#include "platform/sdl/Window.h"
#include "platform/sqlite/SqliteStore.h"

namespace {

bool Automated(const TownOptions& o) { return o.input || !o.screenshots.empty() || o.quitAfter; }

/// A line for the terminal as a sentence for a message box.
std::string Sentence(std::string line) {
  if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  return line + ".";
}

}  // namespace

void ShowStartProblem(const TownOptions& options, const std::string& problem) {
  if (!Automated(options)) platform::sdl::ShowMessage("Tiny Town", Sentence(problem));
}

int RunWindow(const TownOptions& o, std::chrono::steady_clock::time_point start,
              std::unique_ptr<engine::KeyValueStore> store) {
  // The requested size until the window reports its drawable; the loop sets the real one
  // before the first frame.
  app::Start setup = app::PrepareStart(o.Start());
  // The interface's atlases are painted and baked on workers from here on, while the window
  // opens and the scene loads; the renderer made for the first frame takes them.
  platform::gles3::InterfaceRenderer::StartBaking();
  app::Automation automation(std::move(setup.automation));
  app::SessionOptions& so = setup.session;
  // The system clock, or one that stands where --now or --away set it. Both outlive every session.
  platform::sdl::SystemClock systemClock;
  platform::SetClock setClock(o.clockAt.value_or(platform::SetClock::kDefaultNow));
  so.clock = o.clockAt ? static_cast<engine::WallClock*>(&setClock) : &systemClock;
  // The scene loads on a worker while the window and its context open (both take tens of
  // milliseconds); nothing of the session touches SDL or GL, and it is only used here after
  // `get`. Sound and haptics join before the first frame (no creation hook plays them).
  std::future<std::unique_ptr<app::Session>> loading = std::async(std::launch::async, [&so, &store] {
    return std::make_unique<app::Session>(so, std::move(store));
  });

  // Declared before the window and the session, so they go after both (the session's destroy
  // hooks may still play them).
  std::unique_ptr<platform::sdl::RumbleHaptics> haptics;
  std::unique_ptr<platform::sdl::AudioDevice> audio;
  platform::sdl::WindowOptions windowOptions;
  windowOptions.size = o.size;
  // Off screen only when asked, or for a run that ends by itself; a player without a display
  // is told so (exit 2) instead of a game drawn where nobody sees it.
  windowOptions.offscreen = o.offscreen                               ? platform::sdl::Offscreen::kAlways
                            : (!o.screenshots.empty() || o.quitAfter) ? platform::sdl::Offscreen::kFallback
                                                                      : platform::sdl::Offscreen::kNever;
  std::string error;
  bool noDisplay = false;
  std::unique_ptr<platform::sdl::Window> window = platform::sdl::Window::Create(windowOptions, error, &noDisplay);
  std::unique_ptr<app::Session> sessionOwner = loading.get();
  if (!window) {
    std::cerr << "town: " << error
              << (noDisplay ? "; --headless plays without a window, --offscreen draws off screen, or run it under xvfb-run" : "")
              << "\n";
    return noDisplay ? 2 : 1;
  }
  if (!o.offscreen && (window->DriverName() == "offscreen" || window->DriverName() == "dummy")) {
    std::cerr << "town: no display; drawing off screen (SDL video driver \"" << window->DriverName() << "\")\n";
  }
  // Opened after the window so that a machine without a display gets one message, not the
  // sound system's complaints too. The sound device opens (and its clips are made) on a
  // worker while this thread makes the renderer; it joins before the first frame.
  std::future<std::unique_ptr<platform::sdl::AudioDevice>> opening =
      std::async(std::launch::async, [] { return platform::sdl::AudioDevice::OpenOnWorker(); });
  haptics = std::make_unique<platform::sdl::RumbleHaptics>();
  platform::sdl::ClipboardSaveExchange exchange;
  exchange.saveFolder = o.saveDir.string();
  // An import replaces the records and asks for a reload: the town in memory goes without
  // saving, and the town is loaded again from the store reopened.
  for (;;) {
    app::Session& session = *sessionOwner;
    engine::Scene& scene = session.GetScene();
    scene.SetHaptics(haptics.get());
    scene.SetSaveExchange(&exchange);
    try {
      scene.System<platform::gles3::Renderer>().SetInterfaceEnabled(!o.noInterface);
    } catch (const std::runtime_error& e) {
      std::cerr << "town: the renderer cannot start: " << e.what() << "\n";
      return 1;
    }
    if (opening.valid()) audio = opening.get();
    scene.SetAudio(audio.get());

    platform::sdl::FrameLoopOptions loopOptions;
    if (automation.Scripted() || o.dtGiven) loopOptions.fixedDeltaTime = o.dt;
    platform::sdl::FrameLoop loop(*window, scene, &session.Store(), loopOptions);
    auto printLayout = [&](const std::string& screenshot) {
      nlohmann::json layout = app::DescribeLayout(scene);
      if (!screenshot.empty()) layout["screenshot"] = screenshot;
      layout["interfaceDrawn"] = platform::gles3::InterfaceRenderer::kDrawsInterface;
      std::cout << layout.dump() << std::endl;
    };
    loop.beforeStep = [&](float dt) { automation.BeforeStep(scene, dt); };
    loop.pauseChanged = [&](bool paused) { audio->SetPaused(paused); };
    loop.afterFrame = [&]() {
      if (o.reportFirstFrame && loop.FramesDrawn() == 1) {
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
        std::cout << "first-frame-ms " << ms.count() << std::endl;
      }
      const bool more = automation.AfterFrame(scene, [&](const app::ScreenshotRequest& shot) {
        const engine::Screen& screen = scene.GetScreen();
        std::string message;
        if (!platform::gles3::SaveScreenshot(shot.file, static_cast<int>(screen.width), static_cast<int>(screen.height),
                                             message)) {
          std::cerr << "town: screenshot: " << message << "\n";
          return false;
        }
        if (o.printLayout) printLayout(shot.file.string());
        return true;
      });
      return more;
    };
    exchange.onReload = [&loop] { loop.Stop(); };
    loop.Run();
    exchange.onReload = nullptr;
    if (exchange.TakeReload()) {
      so.screen = scene.GetScreen();
      if (const std::optional<std::string> problem = app::ReloadAfterImport(
              sessionOwner, so, [&o] { return std::make_unique<platform::SqliteStore>(o.saveDir); })) {
        std::cerr << "town: " << *problem << "\n";
        platform::sdl::ShowMessage("Tiny Town", Sentence(*problem));
        return 1;
      }
      continue;
    }
    if (o.printLayout && o.screenshots.empty()) printLayout("");
    session.Shutdown();
    if (o.dumpState) std::cout << session.DumpState().dump(2) << "\n";
    if (const std::optional<std::string> unsaved = app::UnsavedAtExit(session.Store())) {
      std::cerr << "town: " << *unsaved << "\n";
      if (!Automated(o)) platform::sdl::ShowMessage("Tiny Town", Sentence(*unsaved));
      return 1;
    }
    return automation.Failed() ? 1 : 0;
  }
}
