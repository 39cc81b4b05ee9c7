#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/town/Registration.h"
#include "game/core/Settings.h"
#include "game/monument/CentralObject.h"
#include "game/monument/MPSController.h"
#include "game/monument/Overlay.h"
#include "game/monument/CentralObjectButton.h"
#include "game/tips/TipsManager.h"
#include "game/units/UnitController.h"
#include "platform/headless/FrameDriver.h"
#include "GameFixture.h"

namespace testing_town {

/// Monument balance: eight prices (the ninth level is never offered) and nine percentages, all
/// different so that every table read shows which entry it took.
inline constexpr int kMonumentPrices[] = {3, 5, 8, 12, 17, 23, 30, 38};
inline constexpr int kMonumentPercents[] = {5, 10, 25, 45, 70, 100, 140, 190, 250};

/// Component-wise closeness of two colours or vectors.
template <int N>
inline void ExpectNearVec(const glm::vec<N, float, glm::defaultp>& actual, const glm::vec<N, float, glm::defaultp>& expected,
                          float tolerance, const std::string& what) {
  for (int i = 0; i < N; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

/// A town scene with the game's core objects, the monument and its models, and an interface
/// canvas holding the HUD, the speed meter with its crown badge, the monument button with its
/// crown, the crown overlay and the tips.
///
/// Layout (canvas units, reference 1080 x 1920; the 540 x 960 screen halves them):
/// - MainCamera: placed at the rig's pose for this screen, as the button reads it in its start
///   hook, before the rig's first pass.
/// - Canvas/Meter: top centre, backdrop image at alpha 0.5, child Outline (alpha 0.4), Text, and
///   Crown (inactive, the badge) with the labels Text and TextBG.
/// - Canvas/MonumentButton: image, button and `CentralObjectButton`; children Image (with Crown
///   first, then StarIcon), Percent, PercentBG and Price.
/// - Canvas/Overlay: a stretched rectangle (the canvas's own space) with `Overlay`; children Back
///   (inactive, black at alpha 0.6), Panel (with Shine0 and Shine1) and CrownPoint at (0, 150).
/// - Canvas/DialogTip (inactive, with Text) and Canvas/SpeedTip (inactive) for the tips.
class MonumentTown {
 public:
  /// A saved game record at monument `level` with `stars`.
  static std::string Saved(int level, int stars = 0) {
    return R"({"money":0.0,"stars":)" + std::to_string(stars) + R"(,"centralObjectLevel":)" + std::to_string(level) +
           R"(,"segmentsLevels":[]})";
  }

  /// A fresh game with `stars` starting stars, or the saved game record `saved`; `models`
  /// monument models (objects Models/L0, L1, ...).
  explicit MonumentTown(int stars = 0, std::optional<std::string> saved = std::nullopt, int models = 9)
      : store(Records(saved)) {
    game::RegisterComponents();
    auto settings = TestSettings();
    settings->baseStars = stars;
    settings->centerObjectPrices.assign(std::begin(kMonumentPrices), std::end(kMonumentPrices));
    settings->centerObjectPercents.assign(std::begin(kMonumentPercents), std::end(kMonumentPercents));
    scene = std::make_unique<engine::Scene>();
    game::Settings::Use(*scene, std::move(settings));
    scene->GetScreen() = {540, 960};
    scene->SetStore(&store);
    driver = std::make_unique<platform::FrameDriver>(*scene, 0.02f);
    engine::SceneLoader::LoadText(*scene, SceneText(models), "monument.json");
    // No units: the meter reads the controller's money per second, which tests set through a
    // unit of their own.
    scene->CreateObject("Units").AddComponent<game::UnitController>();
    scene->Begin();
  }

  template <class T>
  T& Get(const char* path) {
    engine::WorldObject* o = scene->Find(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->GetComponent<T>();
  }
  engine::WorldObject& Object(const char* path) { return *scene->Find(path); }
  glm::vec3 Scale(const char* path) { return Object(path).GetTransform().LocalScale(); }
  const std::string& Text(const char* path) { return Get<engine::Label>(path).Text(); }

  game::GameManager& Game() { return *game::GameManager::Instance(*scene); }
  game::CentralObject& Monument() { return *game::CentralObject::Instance(*scene); }
  game::CentralObjectButton& Button() { return Get<game::CentralObjectButton>("Canvas/MonumentButton"); }
  engine::Button& Clickable() { return Get<engine::Button>("Canvas/MonumentButton"); }
  game::MPSController& Meter() { return Get<game::MPSController>("Canvas/Meter"); }
  game::Overlay& TheOverlay() { return Get<game::Overlay>("Canvas/Overlay"); }
  /// The game record last written to the store.
  std::string SavedRecord() { return store.GetString("GameData").value_or(""); }

  /// Steps until `done` holds, at most `seconds` of game time; returns whether it held.
  template <class Done>
  bool StepUntil(Done done, double seconds) {
    for (double t = 0.0; t < seconds; t += driver->DeltaTime()) {
      if (done()) return true;
      driver->Step();
    }
    return done();
  }

  engine::MemoryStore store;
  std::unique_ptr<engine::Scene> scene;
  std::unique_ptr<platform::FrameDriver> driver;

 private:
  static engine::MemoryStore::Records Records(const std::optional<std::string>& saved) {
    if (!saved) return {};
    return engine::MemoryStore::Records{{"GameData", *saved}};
  }
  static std::string SceneText(int models) {
    std::string modelObjects;
    std::string modelPaths;
    for (int i = 0; i < models; ++i) {
      const std::string name = "L" + std::to_string(i);
      modelObjects += std::string(i == 0 ? "" : ",") + R"({"name": ")" + name + R"(", "active": )" +
                      (i == 0 ? "true" : "false") + "}";
      modelPaths += std::string(i == 0 ? "" : ",") + R"("/Models/)" + name + R"(")";
    }
    return std::string(R"({
  "objects": [
    {"name": "Game", "components": [
      {"type": "SaveManager"},
      {"type": "GameManager", "saveManager": ".", "backgroundForceFX": "/ForceFX"}
    ]},
    {"name": "Map", "components": [{"type": "MapController"}]},
    {"name": "Models", "children": [)") +
           modelObjects + R"(]},
    {"name": "Monument", "components": [{"type": "CentralObject", "button": "/Canvas/MonumentButton",
        "objects": [)" +
           modelPaths + R"(]}]},
    {"name": "ForceFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "MainCamera", "position": [0, 40, -40], "rotation": [50, 0, 0],
     "components": [{"type": "Camera", "isMain": true, "fieldOfView": 46.4}]},
    {"name": "Cameras", "components": [{"type": "CameraController", "cam": "/MainCamera",
        "virtualCamera": "/Cameras/Main", "backPlane": "/Back",
        "widePosition": [0, 30, -30], "wideRotation": [45, 0, 0],
        "narrowPosition": [0, 40, -40], "narrowRotation": [50, 0, 0]}],
     "children": [{"name": "Main", "components": [{"type": "VirtualCamera", "priority": 10}]}]},
    {"name": "Back", "position": [0, 0, 60]},
    {"name": "Canvas", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "UIManager", "moneyCounter": "Top/Money", "starsCounter": "Top/Stars",
         "mainCamera": "/MainCamera", "mainCanvas": ".", "starsRect": "Top/Stars",
         "starsIcon": "Top/StarIcon", "buttonsLayout": "Row"},
        {"type": "TipsManager", "speedTip": "SpeedTip", "dialogTip": "DialogTip", "dialogText": "DialogTip/Text"}],
     "children": [
       {"name": "Top", "layer": 5, "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
           "pivot": [0.5, 1], "sizeDelta": [0, 160]}],
        "children": [
          {"name": "Money", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [-200, 0],
              "sizeDelta": [300, 100]}, {"type": "Label"}]},
          {"name": "Stars", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [250, 0],
              "sizeDelta": [200, 100]}, {"type": "Label"}]},
          {"name": "StarIcon", "layer": 5, "scale": [0.85, 0.85, 0.85], "components": [{"type": "RectTransform",
              "anchoredPosition": [150, 0], "sizeDelta": [90, 90]}, {"type": "Image", "sprite": "star"}]}
        ]},
       {"name": "Row", "layer": 5, "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
           "pivot": [0.5, 0], "sizeDelta": [0, 260]}, {"type": "HorizontalLayoutGroup"}]},
       {"name": "Meter", "layer": 5, "components": [
           {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -250],
            "sizeDelta": [400, 120]},
           {"type": "Image", "color": "#3366CC80"},
           {"type": "MPSController", "speedBack": ".", "speedOutline": "Outline", "crown": "Crown", "mpsText": "Text",
            "crownText": "Crown/Text", "crownTextBG": "Crown/TextBG", "overlay": "/Canvas/Overlay"}],
        "children": [
          {"name": "Outline", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [420, 140]},
              {"type": "Image", "sprite": "outline", "color": "#FFCC0066", "raycastTarget": false}]},
          {"name": "Text", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [300, 100]}, {"type": "Label"}]},
          {"name": "Crown", "layer": 5, "active": false, "components": [{"type": "RectTransform",
              "anchoredPosition": [-230, 0], "sizeDelta": [90, 90]}, {"type": "Image", "sprite": "crown"}],
           "children": [
             {"name": "TextBG", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
             {"name": "Text", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Label"}]}
           ]}
        ]},
       {"name": "MonumentButton", "layer": 5, "components": [
           {"type": "RectTransform", "sizeDelta": [260, 260]}, {"type": "Image"}, {"type": "Button"},
           {"type": "CentralObjectButton", "descriptionText": "Percent", "priceText": "Price", "percentBG": "PercentBG",
            "crown": "Image/Crown", "image": "Image"}],
        "children": [
          {"name": "Image", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [200, 200]},
              {"type": "Image", "sprite": "monument", "raycastTarget": false}],
           "children": [
             {"name": "Crown", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [80, 80]},
                 {"type": "Image", "sprite": "crown", "raycastTarget": false}]},
             {"name": "StarIcon", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [0, -80],
                 "sizeDelta": [40, 40]}, {"type": "Image", "sprite": "star", "raycastTarget": false}]}
           ]},
          {"name": "PercentBG", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [0, 90]},
              {"type": "Label"}]},
          {"name": "Percent", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [0, 90]},
              {"type": "Label"}]},
          {"name": "Price", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [0, -90]},
              {"type": "Label"}]}
        ]},
       {"name": "Overlay", "layer": 5, "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
           {"type": "Overlay", "background": "Back", "overlay": "Panel", "crownPoint": "CrownPoint",
            "shine": ["Panel/Shine0", "Panel/Shine1"]}],
        "children": [
          {"name": "Back", "layer": 5, "active": false, "components": [{"type": "RectTransform", "anchorMin": [0, 0],
              "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": "#00000099"}]},
          {"name": "Panel", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [800, 800]}],
           "children": [
             {"name": "Shine0", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [700, 700]},
                 {"type": "Image", "sprite": "shine", "raycastTarget": false}]},
             {"name": "Shine1", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [700, 700]},
                 {"type": "Image", "sprite": "shine", "raycastTarget": false}]}
           ]},
          {"name": "CrownPoint", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [0, 150]}]}
        ]},
       {"name": "DialogTip", "layer": 5, "active": false, "components": [{"type": "RectTransform", "sizeDelta": [500, 160]},
           {"type": "Image", "raycastTarget": false}],
        "children": [{"name": "Text", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Label"}]}]},
       {"name": "SpeedTip", "layer": 5, "active": false, "components": [{"type": "RectTransform"},
           {"type": "Image", "raycastTarget": false}]}
     ]}
  ]
})";
  }
};

}  // namespace testing_town
