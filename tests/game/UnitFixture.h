#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/path/PathFollower.h"
#include "engine/physics/Physics.h"
#include "engine/render/Trail.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "game/core/GameManager.h"
#include "game/town/Registration.h"
#include "game/core/Settings.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/tips/TipsManager.h"
#include "game/units/Unit.h"
#include "game/units/UnitRegistration.h"
#include "platform/headless/FrameDriver.h"
#include "GameFixture.h"

namespace testing_town {

/// The layer of the houses the biker's side ray looks for.
inline constexpr int kHouseLayer = 8;
inline constexpr engine::LayerMask kHouseMask = engine::LayerBit(kHouseLayer);

/// `TestSettings` plus round balance numbers for the postman, biker and taxi.
inline std::unique_ptr<game::Settings> UnitTestSettings() {
  auto s = TestSettings();
  s->units[1].basePrice = 50.0;
  s->units[1].modifier = 1.2f;
  s->units[1].baseIncome = 2.0f;
  s->units[1].incomeModifier = 0.5f;
  s->units[2].basePrice = 100.0;
  s->units[2].modifier = 1.25f;
  s->units[2].baseIncome = 4.0f;
  s->units[2].incomeModifier = 0.25f;
  s->units[3].basePrice = 200.0;
  s->units[3].modifier = 1.3f;
  s->units[3].baseIncome = 8.0f;
  s->units[3].incomeModifier = 0.5f;
  return s;
}

/// Every component type the unit town's JSON names: the game's, the units' and the engine's.
inline void RegisterTownComponents() {
  game::RegisterComponents();
  game::RegisterUnitComponents();
  engine::RegisterPhysicsComponents();
  engine::RegisterPathComponents();
  engine::RegisterAnimationComponents();
  engine::ComponentRegistry::Global().Register<engine::Trail>("Trail");
}

/// The town every unit test runs in: this scene JSON, plus the lots `UnitFixture` builds.
///
/// - "Path": a closed path round the square x, z in [-10, 10] at y = 0. It runs along the
///   bottom edge (z = -10) towards +x, so a unit there faces +x and its left is +z, the inside
///   of the square; the bottom edge is straight for x in [-7, 7].
/// - The game's core objects that units talk to: "Game" (`GameManager`, `SaveManager`) and
///   "Map" (`MapController`), a main camera over the town driven by a camera rig, and a
///   "Canvas" with a `UIManager` and one inactive pop-up label per unit kind under
///   "Canvas/Popups" ("Lawnmower", "Postman", "Biker", "Taxi", "Van").
/// - Left out on purpose: the unit controller (tests `Load` their units themselves; nothing
///   loads, hides or saves unit records), the monument object (its percent is a static:
///   `CentralObject::SetPercent`) and the speed meter (a level-up flashes nothing).
inline constexpr const char* kTownScene = R"({
  "objects": [
    {"name": "Game", "components": [
      {"type": "SaveManager"},
      {"type": "GameManager", "saveManager": ".", "backgroundForceFX": "/ForceFX"}
    ]},
    {"name": "Map", "components": [{"type": "MapController"}]},
    {"name": "ForceFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "MainCamera", "components": [{"type": "Camera", "isMain": true, "fieldOfView": 40}]},
    {"name": "Cameras", "components": [{"type": "CameraController", "cam": "/MainCamera",
        "virtualCamera": "/Cameras/Main", "widePosition": [0, 30, -30], "wideRotation": [45, 0, 0],
        "narrowPosition": [0, 30, -30], "narrowRotation": [45, 0, 0]}],
     "children": [{"name": "Main", "components": [{"type": "VirtualCamera", "priority": 10}]}]},
    {"name": "Canvas", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "UIManager", "moneyCounter": "Top/Money", "starsCounter": "Top/Stars",
         "mainCamera": "/MainCamera", "mainCanvas": ".", "starsRect": "Top/Stars",
         "starsIcon": "Top/StarIcon", "buttonsLayout": "Row"}],
     "children": [
       {"name": "Top", "layer": 5, "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
           "pivot": [0.5, 1], "sizeDelta": [0, 160]}],
        "children": [
          {"name": "Money", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [300, 100]}, {"type": "Label"}]},
          {"name": "Stars", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Label"}]},
          {"name": "StarIcon", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [90, 90]}, {"type": "Image"}]}
        ]},
       {"name": "Row", "layer": 5, "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
           "pivot": [0.5, 0], "sizeDelta": [0, 260]}, {"type": "HorizontalLayoutGroup"}]},
       {"name": "Popups", "layer": 5, "components": [{"type": "RectTransform"}], "children": [
          {"name": "Lawnmower", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
          {"name": "Postman", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
          {"name": "Biker", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
          {"name": "Taxi", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
          {"name": "Van", "layer": 5, "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]}
       ]}
     ]},
    {"name": "Path", "components": [{"type": "SplinePath", "closed": true, "points": [
       [-9, 0, -10], [-7, 0, -10], [7, 0, -10], [9, 0, -10],
       [10, 0, -9], [10, 0, -7], [10, 0, 7], [10, 0, 9],
       [9, 0, 10], [7, 0, 10], [-7, 0, 10], [-9, 0, 10],
       [-10, 0, 9], [-10, 0, 7], [-10, 0, -7], [-10, 0, -9]]}]}
  ]
})";

/// The three first unit kinds as the scene wires them; each starts on a different side of the
/// square, away from the lots. Pass them (or your own) to `UnitFixture`.
///
/// Every unit: a `Rigidbody` and a 0.5 sphere trigger on its root, a `PathFollower` on "/Path",
/// then the kind's component; children "Body" (the model), "LevelFX", "Trail"; its pop-up label
/// is "/Canvas/Popups/<kind>".
inline constexpr const char* kLawnmower = R"({"name": "Lawnmower", "components": [
    {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.5},
    {"type": "PathFollower", "path": "/Path", "startPosition": 0.5},
    {"type": "Lawnmower", "follower": ".", "body": "Body", "incomeText": "/Canvas/Popups/Lawnmower",
     "fx": "LevelFX", "trail": "Trail", "graceFX": "Grass", "mower": "Body/Mower"}],
  "children": [
    {"name": "Body", "children": [{"name": "Mower"}]},
    {"name": "Grass", "components": [{"type": "ParticleEffect", "playOnAwake": true}]},
    {"name": "LevelFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "Trail", "components": [{"type": "Trail"}]}]})";

/// The postman's "Body" carries the `Animator` (controller "Postman", whose clips pose
/// "Model/LegL", "Model/LegR", "Model/ArmL" and "Model/ArmR") and, beside it, the
/// `PostmanAnimationHandler`: the put-mail clip's event calls "KeepMoving" on the animator's own
/// object. "Body/Model" is the part that turns towards the box.
inline constexpr const char* kPostman = R"({"name": "Postman", "components": [
    {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.5},
    {"type": "PathFollower", "path": "/Path", "startPosition": 0.6},
    {"type": "Postman", "follower": ".", "body": "Body", "incomeText": "/Canvas/Popups/Postman",
     "fx": "LevelFX", "trail": "Trail", "animator": "Body", "model": "Body/Model"}],
  "children": [
    {"name": "Body", "components": [{"type": "Animator", "controller": "Postman"},
                                    {"type": "PostmanAnimationHandler", "postman": "/Postman"}],
     "children": [{"name": "Model", "children": [{"name": "LegL"}, {"name": "LegR"}, {"name": "ArmL"},
                                                 {"name": "ArmR"}]}]},
    {"name": "LevelFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "Trail", "components": [{"type": "Trail"}]}]})";

/// The biker's newspaper ("/Newspaper", with its effect "/Newspaper/FX") is a root object, so
/// its flight and its rest at the porch stay in world space.
inline constexpr const char* kBiker = R"([{"name": "Biker", "components": [
    {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.5},
    {"type": "PathFollower", "path": "/Path", "startPosition": 0.7},
    {"type": "Biker", "follower": ".", "body": "Body", "incomeText": "/Canvas/Popups/Biker",
     "fx": "LevelFX", "trail": "Trail", "layer": 256, "gear": "Body/Gear", "newspaper": "/Newspaper",
     "handPoint": "Body/Hand", "wheels": ["Body/FrontWheel", "Body/BackWheel"], "newspaperFX": "/Newspaper/FX"}],
  "children": [
    {"name": "Body", "children": [{"name": "Gear"}, {"name": "FrontWheel"}, {"name": "BackWheel"},
                                  {"name": "Hand", "position": [-0.4, 1, 0]}]},
    {"name": "LevelFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "Trail", "components": [{"type": "Trail"}]}]},
  {"name": "Newspaper", "scale": [0, 0, 0], "children": [{"name": "FX", "active": false}]}])";

/// A running town with the given units, headless at 0.02 s frames, over an in-memory store.
///
///   UnitFixture town({testing_town::kLawnmower});
///   auto& mower = town.Get<game::Lawnmower>("Lawnmower");
///   town.Place(mower, 1, town.Position("Lots/Lot1/Lawn") - glm::vec3(3, 0, 0));
///   town.RunUntil([&] { return !town.Earnings().empty(); }, 5.0);
///
/// Each entry of `objects` is one root object's JSON or an array of them; `canvasChildren` is a
/// JSON array of extra objects under "/Canvas". The constructor loads `kTownScene` with them,
/// wakes it and runs one start-up frame (the game's load, the units' start hooks); then it
/// builds the lots and starts recording `Earnings`.
///
/// The lots, "Lots/Lot0..2" at levels 0, 1, 2, stand inside the bottom edge at x = -5, 0, 5,
/// each a `Segment` (index 0..2, listed by the map) with:
/// - "Lawn": a 3 x 1 x 3 box centred on (x, 0, -10), over the path; tag "Segment" while bought;
/// - "House": a 3 x 2 x 2 box centred on (x, 0, -6), left of the path; on `kHouseLayer` while
///   bought, else on Default;
/// - "Porch": the lot's porch point at (x, 0.5, -7.5);
/// - on Lot1 and Lot2 only, "PostBox": a 0.4 x 1 x 0.4 box centred on (x + 1, 0, -10), over
///   the path, tag "Postbox".
/// They are built in code after the start-up frame, so the map's load never sees them and a
/// lot needs none of its look (meshes, materials, button, stars).
class UnitFixture {
 public:
  explicit UnitFixture(std::initializer_list<std::string_view> objects = {}, std::string_view canvasChildren = "[]") {
    RegisterTownComponents();
    engine::Resources::SetRoot(TOWN_ASSET_DIR);
    game::Settings::Use(scene, UnitTestSettings());
    scene.SetStore(&store);

    nlohmann::json doc = nlohmann::json::parse(kTownScene);
    for (std::string_view text : objects) {
      nlohmann::json j = nlohmann::json::parse(text);
      if (!j.is_array()) j = nlohmann::json::array({j});
      for (auto& o : j) doc["objects"].push_back(o);
    }
    for (auto& o : nlohmann::json::parse(canvasChildren)) {
      for (auto& root : doc["objects"]) {
        if (root["name"] == "Canvas") root["children"].push_back(o);
      }
    }
    engine::SceneLoader::LoadText(scene, doc.dump(), "unit-town.json");
    scene.Begin();
    Step();

    engine::WorldObject& lots = scene.CreateObject("Lots");
    game::MapController& map = Get<game::MapController>("Map");
    for (int i = 0; i < 3; ++i) {
      map.segments.push_back(&AddLot(lots, i, glm::vec3(-5.0f + 5.0f * static_cast<float>(i), 0.0f, -7.0f), i > 0));
      SetLotLevel(i, i);
    }
    Game().OnMoneyUpdate.Add(engine::Event<>::Listener::Keyed(this, [this] {
      const double money = Game().Money();
      _earnings.push_back(money - _money);
      _money = money;
    }));
    _money = Game().Money();
  }

  ~UnitFixture() { scene.Shutdown(); }

  UnitFixture(const UnitFixture&) = delete;
  UnitFixture& operator=(const UnitFixture&) = delete;

  engine::WorldObject& Object(std::string_view path) const {
    engine::WorldObject* o = scene.Find(path);
    if (o == nullptr) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  /// The component of type T on the object at `path`.
  template <class T>
  T& Get(std::string_view path) const {
    T* c = Object(path).GetComponent<T>();
    if (c == nullptr) throw std::runtime_error("no such component on " + std::string(path));
    return *c;
  }
  glm::vec3 Position(std::string_view path) const { return Object(path).GetTransform().Position(); }

  game::Segment& Lot(int index) const { return Get<game::Segment>("Lots/Lot" + std::to_string(index)); }
  /// What buying or upgrading a lot changes for the units: its level, its lawn's tag and its
  /// house's layer.
  void SetLotLevel(int index, std::int32_t level) {
    const std::string lot = "Lots/Lot" + std::to_string(index);
    Lot(index).SetLevel(level);
    Object(lot + "/Lawn").SetTag(level >= 1 ? "Segment" : "Untagged");
    Object(lot + "/House").SetLayer(level >= 1 ? kHouseLayer : engine::Layers::Default);
  }

  engine::SplinePath& Path() const { return Get<engine::SplinePath>("Path"); }
  /// The fraction of the path nearest `point`.
  double FractionAt(const glm::vec3& point) const { return Path().Spline().NearestFraction(point); }
  /// Restores `unit` at `level` on the path point nearest `point`, as the unit controller does
  /// for a saved unit (`Unit::Load`, no save).
  void Place(game::Unit& unit, std::int32_t level, const glm::vec3& point) { unit.Load(level, FractionAt(point)); }

  void Step(int frames = 1) { driver.Step(frames); }
  void RunFor(double seconds) { driver.RunFor(seconds); }
  /// Steps frames until `done` holds (checked after each frame) or `maxSeconds` of game time
  /// have passed; whether it held.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const double end = scene.Time() + maxSeconds;
    while (scene.Time() < end) {
      Step();
      if (done()) return true;
    }
    return false;
  }

  /// Holds the pointer on the town (the boost) from the next frame on; `ReleaseBoost` lifts it.
  void HoldBoost() { driver.Down({270.0f, 480.0f}); }
  void ReleaseBoost() { driver.Up({270.0f, 480.0f}); }

  /// Every change of money since the start-up frame, in order.
  const std::vector<double>& Earnings() const { return _earnings; }

  /// A box collider object of `size` at `position` (world), for probing the units' triggers.
  engine::WorldObject& AddCollider(const std::string& name, const std::string& tag, int layer,
                                   const glm::vec3& position, const glm::vec3& size = glm::vec3(1.0f),
                                   engine::WorldObject* parent = nullptr) {
    engine::WorldObject& o = scene.CreateObject(name, parent);
    o.SetTag(tag);
    o.SetLayer(layer);
    o.GetTransform().SetPosition(position);
    o.AddComponent<engine::BoxCollider>().size = size;
    return o;
  }

  game::GameManager& Game() const { return *game::GameManager::Instance(scene); }

  engine::MemoryStore store;
  engine::Scene scene;
  platform::FrameDriver driver{scene, 0.02f};

 private:
  game::Segment& AddLot(engine::WorldObject& parent, int index, const glm::vec3& position, bool withPostBox) {
    engine::WorldObject& lot = scene.CreateObject("Lot" + std::to_string(index), &parent);
    lot.GetTransform().SetPosition(position);
    AddCollider("Lawn", "Untagged", engine::Layers::Default, position + glm::vec3(0, 0, -3), {3, 1, 3}, &lot);
    AddCollider("House", "Untagged", engine::Layers::Default, position + glm::vec3(0, 0, 1), {3, 2, 2}, &lot);
    engine::WorldObject& porch = scene.CreateObject("Porch", &lot);
    porch.GetTransform().SetPosition(position + glm::vec3(0, 0.5f, -0.5f));
    if (withPostBox) {
      AddCollider("PostBox", "Postbox", engine::Layers::Default, position + glm::vec3(1, 0, -3), {0.4f, 1, 0.4f}, &lot);
    }
    auto& segment = lot.AddComponent<game::Segment>();
    segment.porchPoint = &porch.GetTransform();
    segment.SetIndex(index);
    return segment;
  }

  std::vector<double> _earnings;
  double _money = 0.0;
};

}  // namespace testing_town
