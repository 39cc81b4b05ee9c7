#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/town/Registration.h"
#include "game/town/SceneCheck.h"
#include "game/core/Settings.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/Segment.h"
#include "game/tips/TipsManager.h"
#include "game/units/Unit.h"
#include "platform/headless/FrameDriver.h"
#include "GameFixture.h"

namespace testing_town {

/// The shipped town scene and balance asset, headless on a 540×960 screen at 0.02 s frames,
/// over an in-memory store (optionally holding a previous run's records). `Begin()` wakes it
/// and runs the start-up frame.
class TownFixture {
 public:
  explicit TownFixture(engine::MemoryStore::Records saved = {}) : store(std::move(saved)) {
    game::RegisterComponents();
    engine::Resources::SetRoot(TOWN_ASSET_DIR);
    scene.GetScreen() = {540.0f, 960.0f};
    scene.SetStore(&store);
    engine::SceneLoader::LoadFile(scene, "scenes/Town.json");
    game::RequirePlayableScene(scene, game::Settings::Of(scene), "scenes/Town.json", "Data/Settings.json");
  }
  ~TownFixture() { scene.Shutdown(); }
  TownFixture(const TownFixture&) = delete;
  TownFixture& operator=(const TownFixture&) = delete;

  void Begin() {
    scene.Begin();
    driver.Step();
  }

  engine::WorldObject& Object(std::string_view path) const {
    engine::WorldObject* o = scene.Find(path);
    if (o == nullptr) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  template <class T>
  T& Get(std::string_view path) const {
    T* c = Object(path).GetComponent<T>();
    if (c == nullptr) throw std::runtime_error("no such component on " + std::string(path));
    return *c;
  }
  /// The screen position of an interface element's centre (on the overlay canvas, world
  /// positions are screen pixels); an element's pivot need not lie inside it.
  glm::vec2 ScreenPosition(std::string_view path) const {
    const engine::WorldObject& o = Object(path);
    if (const auto* rect = o.GetComponent<engine::RectTransform>()) {
      return glm::vec2(o.GetTransform().TransformPoint(glm::vec3(rect->RectMin() + rect->Size() * 0.5f, 0.0f)));
    }
    return glm::vec2(o.GetTransform().Position());
  }
  /// A tap (down in the next frame, up in the one after) on an interface element.
  void TapElement(std::string_view path) {
    driver.Tap(ScreenPosition(path));
    driver.Step();
  }

  game::GameManager& Game() const { return *game::GameManager::Instance(scene); }
  const game::Settings& Balance() { return game::Settings::Of(scene); }
  /// Gives the player money without going through a purchase.
  void Grant(double money) { Game().AddMoney(money); }

  engine::MemoryStore store;
  engine::Scene scene;
  platform::FrameDriver driver{scene, 0.02f};
};

}  // namespace testing_town
