/*
 * Builds a bare game scene for tests, with the core components put on plain objects and wired by
 * hand, and an in-memory store that can start with saved records. The constructor only assembles;
 * waking and stepping are separate calls, so a test can add listeners or change components before
 * the load happens. The plain pointers give direct access to components that live in the scene.
 */
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/render/ParticleEffect.h"
#include "engine/store/MemoryStore.h"
#include "game/camera/CameraController.h"
#include "game/core/GameManager.h"
#include "game/town/Registration.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/units/Unit.h"
#include "game/tips/TipsManager.h"
#include "game/ui/UnitPanel.h"
#include "game/units/UnitController.h"
#include "platform/headless/FrameDriver.h"

namespace testing_town {

/// Balance numbers small enough to reason about in tests.
inline std::unique_ptr<game::Settings> TestSettings() {
  // A fresh game starts with 100 money and 2 stars; tests compare whole record texts built on
  // these two, so changing them breaks those expectations.
  auto s = std::make_unique<game::Settings>();
  s->baseMoney = 100.0;
  s->baseStars = 2;
  s->houseIncomeModifier = 2.0f;
  s->units[0].basePrice = 10.0;
  s->units[0].modifier = 1.15f;
  s->units[0].baseIncome = 1.0f;
  s->units[0].incomeModifier = 0.1f;
  s->housesBuyPrices = {10, 20, 30, 40};
  s->housesUpgradePrices = {50, 60, 70, 80};
  s->centerObjectPrices = {1, 2, 3};
  s->centerObjectPercents = {0, 10, 20, 30};
  s->baseIncomeVan = {5, 6, 7};
  s->awayCapHours = 8.0;
  s->awayShare = 1.0;
  s->awayStarShare = 1.0;
  return s;
}

/// The game's core objects in a scene of their own, with an in-memory store and a headless
/// frame driver. `Begin()` wakes it; the first `Step()` runs the start hooks (the load).
class GameFixture {
 public:
  explicit GameFixture(engine::MemoryStore::Records saved = {}) : store(std::move(saved)) {
    game::RegisterComponents();
    scene = std::make_unique<engine::Scene>();
    game::Settings::Use(*scene, TestSettings());
    // The scene gets the address of the store, not a copy. Tests can therefore read what was saved
    // through the fixture, and the fixture must not be moved afterwards.
    scene->SetStore(&store);
    driver = std::make_unique<platform::FrameDriver>(*scene, 0.02f);

    engine::WorldObject& root = scene->CreateObject("Game");
    saveManager = &root.AddComponent<game::SaveManager>();
    map = &scene->CreateObject("Map").AddComponent<game::MapController>();
    units = &scene->CreateObject("Units").AddComponent<game::UnitController>();
    panel = &units->Object().AddComponent<game::UnitPanel>();
    monument = &scene->CreateObject("Monument").AddComponent<game::CentralObject>();
    camera = &scene->CreateObject("Camera").AddComponent<game::CameraController>();
    fx = &scene->CreateObject("ForceFX").AddComponent<engine::ParticleEffect>();
    manager = &root.AddComponent<game::GameManager>();
    // Set by hand before the scene wakes, because there is no scene text here to fill in the
    // references.
    manager->saveManager = saveManager;
    manager->backgroundForceFX = fx;
  }

  void Begin() { scene->Begin(); }
  // A frame lasts 0.02 s unless a test changes it with SetDeltaTime on the driver.
  void Step(int frames = 1) { driver->Step(frames); }

  // Declared before the scene and the driver: members are destroyed in reverse order, so the store
  // outlives the scene that points to it.
  engine::MemoryStore store;
  std::unique_ptr<engine::Scene> scene;
  std::unique_ptr<platform::FrameDriver> driver;
  game::SaveManager* saveManager = nullptr;
  game::MapController* map = nullptr;
  game::UnitController* units = nullptr;
  game::UnitPanel* panel = nullptr;
  game::CentralObject* monument = nullptr;
  game::CameraController* camera = nullptr;
  engine::ParticleEffect* fx = nullptr;
  game::GameManager* manager = nullptr;
};

}  // namespace testing_town
