// Renders a scene file in the desktop window without the game's start-up and writes
// screenshots, for the window tests of the renderer:
//
//   window_render_shot SCENE.json OUT_DIR SECONDS...
//
// writes OUT_DIR/shot-<i>.png after the frame whose game time first reaches each SECONDS (at
// 1/60 s frames, 540x960), and prints one JSON line per shot: the file, the draw calls of that
// frame and the screen point (x, y from the bottom-left, depth) of every root object and its
// children through the main camera. Exits 77 when no OpenGL ES 3.0 context can be had.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/DataError.h"
#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneLoader.h"
#include "game/town/Registration.h"
#include "platform/gles3/Renderer.h"
#include "platform/gles3/Screenshot.h"
#include "platform/sdl/Window.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: window_render_shot SCENE.json OUT_DIR SECONDS...\n";
    return 2;
  }
  const std::filesystem::path sceneFile = std::filesystem::absolute(argv[1]);
  const std::filesystem::path outDir = argv[2];
  std::vector<double> times;
  for (int i = 3; i < argc; ++i) times.push_back(std::atof(argv[i]));

  std::string error;
  auto window = platform::sdl::Window::Create({}, error);
  if (!window) {
    std::cerr << "window_render_shot: " << error << "\n";
    return 77;
  }
  try {
    game::RegisterComponents();
    engine::Resources::SetRoot(sceneFile.parent_path());
    engine::Scene scene;
    const glm::ivec2 drawable = window->DrawableSize();
    scene.GetScreen() = {static_cast<float>(drawable.x), static_cast<float>(drawable.y)};
    engine::SceneLoader::LoadFile(scene, sceneFile.string());
    scene.Begin();
    auto& renderer = scene.System<platform::gles3::Renderer>();
    std::size_t next = 0;
    while (next < times.size()) {
      scene.Step(1.0f / 60.0f);
      while (next < times.size() && engine::TimeReached(scene.Time(), times[next])) {
        const std::filesystem::path file = outDir / ("shot-" + std::to_string(next) + ".png");
        if (!platform::gles3::SaveScreenshot(file, drawable.x, drawable.y, error)) {
          std::cerr << "window_render_shot: " << error << "\n";
          return 1;
        }
        nlohmann::json objects = nlohmann::json::object();
        if (const engine::Camera* camera = engine::Camera::Main(scene)) {
          for (const auto& o : scene.Objects()) {
            const glm::vec3 s = camera->WorldToScreenPoint(o->GetTransform().Position());
            objects[o->Path()] = {s.x, s.y, s.z};
          }
        }
        std::cout << nlohmann::json{{"file", file.string()},
                                    {"time", scene.Time()},
                                    {"drawCalls", renderer.DrawCallsLastFrame()},
                                    {"objects", objects}}
                         .dump()
                  << std::endl;
        ++next;
      }
      window->Swap();
    }
    scene.Shutdown();
  } catch (const engine::DataError& e) {
    std::cerr << "window_render_shot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
