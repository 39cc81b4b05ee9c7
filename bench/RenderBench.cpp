// The window build's figures, meant to run under Xvfb with Mesa's software GL
// (`xvfb-run -a -s "-screen 0 540x960x24" build/release/bench/render_bench`); without a
// display SDL draws off screen. Every benchmark skips when no OpenGL ES 3.0 context can be had.
//
// - TownFrame/{fresh,lateGame}: one frame of the town scene with the renderer at 540x960:
//   update plus render submission; lateGame3D without the interface layer. `cpu_ms` is the main thread's CPU time per frame (what the
//   game's thread spends); the wall time adds glFinish, the software rasteriser finishing the
//   frame on its own threads. Counters: draw_calls, renderers drawn, instances, triangles
//   submitted per pass (shadow: every caster's; moving_shadow_triangles: those drawn every
//   frame), resting_shadow_draws (the share of frames that drew the resting casters' map again).
// - TownUpdateOnly/lateGame: the same frames without a renderer, for comparison.
// - StartToFirstFrame: the `town` binary on a fresh save folder, from spawn to its
//   "first-frame-ms" line (wall), one run per iteration; `in_process_ms` is the time the
//   game measured from its own start.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/Session.h"
#include "engine/store/MemoryStore.h"
#include "game/core/UnitKinds.h"
#include "platform/gles3/Gl.h"
#include "platform/gles3/Renderer.h"
#include "platform/sdl/Window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/// One hidden window and context for the whole run; null (with the reason) when none.
platform::sdl::Window* SharedWindow(std::string& why) {
  static std::string error;
  static std::unique_ptr<platform::sdl::Window> window = [] {
    platform::sdl::WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    return platform::sdl::Window::Create(o, error);
  }();
  why = error;
  return window.get();
}

/// Every lot upgraded, the monument at its top level and every unit bought, half-way round.
engine::MemoryStore::Records LateGameSave() {
  std::string levels;
  for (int i = 0; i < 16; ++i) levels += std::string(i ? "," : "") + "2";
  engine::MemoryStore::Records r;
  r["GameData"] = R"({"money":1000000.0,"stars":500,"centralObjectLevel":8,"segmentsLevels":[)" + levels + "]}";
  for (const game::UnitKind& unit : game::kChainUnits) r[std::string(unit.key)] = R"({"position":0.5,"level":25})";
  r["Van"] = R"({"position":0.25,"level":3})";
  return r;
}

std::unique_ptr<app::Session> TownSession(bool lateGame) {
  app::SessionOptions so;
  so.assetDir = TOWN_ASSET_DIR;
  so.screen = {540, 960};
  auto store = lateGame ? std::make_unique<engine::MemoryStore>(LateGameSave()) : std::make_unique<engine::MemoryStore>();
  return std::make_unique<app::Session>(so, std::move(store));
}

/// One timed frame; apart so that a profiler can collect these frames alone
/// (`valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*TimedFrame*'`).
[[gnu::noinline]] void TimedFrame(engine::Scene& scene) { scene.Step(1.0f / 60.0f); }

void TownFrame(benchmark::State& state, bool lateGame, bool withInterface) {
  std::string why;
  if (SharedWindow(why) == nullptr) {
    state.SkipWithError(("no OpenGL ES 3.0 context: " + why).c_str());
    return;
  }
  auto session = TownSession(lateGame);
  engine::Scene& scene = session->GetScene();
  auto& renderer = scene.System<platform::gles3::Renderer>();
  renderer.SetInterfaceEnabled(withInterface);
  for (int i = 0; i < 120; ++i) scene.Step(1.0f / 60.0f);  // past the start-up and the grow-ins
  glFinish();
  double cpu = 0.0;
  const long restingDraws = renderer.RestingShadowDraws();
  for (auto _ : state) {
    const double before = ThreadCpuMs();
    TimedFrame(scene);
    cpu += ThreadCpuMs() - before;
    glFinish();
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
  state.counters["draw_calls"] = renderer.DrawCallsLastFrame();
  state.counters["resting_shadow_draws"] =
      static_cast<double>(renderer.RestingShadowDraws() - restingDraws) / static_cast<double>(state.iterations());
  state.counters["renderers"] = renderer.LastDrawList().drawnRenderers;
  const platform::gles3::DrawList& list = renderer.LastDrawList();
  state.counters["instances"] = static_cast<double>(list.instances.size());
  double colourTriangles = 0.0, shadowTriangles = 0.0;
  for (const auto* batches : {&list.opaque, &list.transparent}) {
    for (const auto& b : *batches) colourTriangles += b.indices.count / 3.0 * b.instanceCount;
  }
  double movingTriangles = 0.0;
  for (const auto& b : list.shadow) {
    shadowTriangles += b.indices.count / 3.0 * b.instanceCount;
    if (!b.resting) movingTriangles += b.indices.count / 3.0 * b.instanceCount;
  }
  state.counters["moving_shadow_triangles"] = movingTriangles;
  state.counters["colour_triangles"] = colourTriangles;
  state.counters["shadow_triangles"] = shadowTriangles;
  session->Shutdown();
}

void TownUpdateOnly(benchmark::State& state) {
  auto session = TownSession(true);
  engine::Scene& scene = session->GetScene();
  for (int i = 0; i < 120; ++i) scene.Step(1.0f / 60.0f);
  for (auto _ : state) scene.Step(1.0f / 60.0f);
  session->Shutdown();
}

/// Runs `town` once; the wall milliseconds to its first-frame line, or a negative number.
double SpawnToFirstFrame(const fs::path& saveDir, double& inProcessMs) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const std::string save = saveDir.string();
  std::vector<std::string> args = {TOWN_BINARY, "--save-dir", save, "--quit-after", "0", "--report-first-frame"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TOWN_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1.0;
  }
  double wall = -1.0;
  std::string line;
  char c;
  while (read(pipeFds[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind("first-frame-ms ", 0) == 0) {
      wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      inProcessMs = std::atof(line.c_str() + 15);
    }
    line.clear();
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1.0;
}

void StartToFirstFrame(benchmark::State& state) {
  std::string why;
  if (SharedWindow(why) == nullptr) {
    state.SkipWithError(("no OpenGL ES 3.0 context: " + why).c_str());
    return;
  }
  const fs::path root = fs::temp_directory_path() / ("town-first-frame-" + std::to_string(getpid()));
  double inProcess = 0.0, inProcessSum = 0.0;
  int run = 0;
  for (auto _ : state) {
    const fs::path save = root / std::to_string(run++);
    const double ms = SpawnToFirstFrame(save, inProcess);
    if (ms < 0.0) {
      state.SkipWithError("town did not report a first frame");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    inProcessSum += inProcess;
  }
  if (run > 0) state.counters["in_process_ms"] = inProcessSum / run;
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

BENCHMARK_CAPTURE(TownFrame, fresh, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TownFrame, lateGame, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TownFrame, lateGame3D, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TownUpdateOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(1);
