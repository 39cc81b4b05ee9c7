#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/neighbourhood/Segment.h"
#include "game/stars/Star.h"
#include "game/tips/TipsManager.h"
#include "game/units/Unit.h"
#include "GameFixture.h"

namespace testing_town {

/// The interface the tips, stars and hand need: a main camera looking down on the town from
/// (0, 20, -20), and a canvas with the HUD counters, the `TipsManager` with its speed tip
/// ("Canvas/SpeedTip", inactive) and dialog bubble ("Canvas/Dialog", inactive, text in
/// "Canvas/Dialog/Text"), and `canvasChildren` (JSON objects, comma-separated, may be empty).
inline std::string InterfaceObjects(const std::string& canvasChildren) {
  return std::string(R"(
    {"name": "MainCamera", "position": [0, 20, -20], "rotation": [45, 0, 0],
     "components": [{"type": "Camera", "isMain": true, "fieldOfView": 60}]},
    {"name": "Canvas", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "UIManager", "moneyCounter": "Top/Money", "starsCounter": "Top/Stars",
         "mainCamera": "/MainCamera", "mainCanvas": ".", "starsRect": "Top/Stars",
         "starsIcon": "Top/StarIcon", "buttonsLayout": "Row"},
        {"type": "TipsManager", "speedTip": "SpeedTip", "dialogTip": "Dialog", "dialogText": "Dialog/Text"}],
     "children": [
       {"name": "Top", "layer": 5, "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
           "pivot": [0.5, 1], "sizeDelta": [0, 160]}],
        "children": [
          {"name": "Money", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [-200, 0],
              "sizeDelta": [300, 100]}, {"type": "Label"}]},
          {"name": "Stars", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [250, -60],
              "sizeDelta": [200, 100]}, {"type": "Label"}]},
          {"name": "StarIcon", "layer": 5, "components": [{"type": "RectTransform", "anchoredPosition": [150, 0],
              "sizeDelta": [90, 90]}, {"type": "Image", "sprite": "star"}]}
        ]},
       {"name": "Row", "layer": 5, "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
           "pivot": [0.5, 0], "sizeDelta": [0, 100]}, {"type": "HorizontalLayoutGroup"}]},
       {"name": "SpeedTip", "layer": 5, "active": false, "components": [{"type": "RectTransform",
           "anchoredPosition": [0, -500], "sizeDelta": [300, 100]}, {"type": "Image", "sprite": "hold"}]},
       {"name": "Dialog", "layer": 5, "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 150]},
           {"type": "Image", "sprite": "bubble"}],
        "children": [{"name": "Text", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Label"}]}]})") +
         (canvasChildren.empty() ? "" : ",") + canvasChildren + "]}";
}

/// The game's core objects (`GameFixture`), the interface above, and `extraObjects` (scene
/// objects as JSON, comma-separated, may be empty), woken and ready for the first frame. The
/// statics the tips and stars touch are reset on teardown.
class TownUi {
 public:
  explicit TownUi(const std::string& extraObjects = "", engine::MemoryStore::Records saved = {},
                  const std::string& canvasChildren = "")
      : game(std::move(saved)) {
    game.scene->GetScreen() = {540, 960};
    const std::string objects = InterfaceObjects(canvasChildren) + (extraObjects.empty() ? "" : ",") + extraObjects;
    engine::SceneLoader::LoadText(*game.scene, R"({"objects": [)" + objects + "]}", "town-ui.json");
    game.Begin();
  }

  engine::Scene& Scene() { return *game.scene; }
  platform::FrameDriver& Driver() { return *game.driver; }
  engine::WorldObject& Object(const std::string& path) { return *game.scene->Find(path); }
  template <class T>
  T& Get(const std::string& path) {
    return *game.scene->Find(path)->GetComponent<T>();
  }
  game::TipsManager& Tips() { return Get<game::TipsManager>("Canvas"); }
  engine::WorldObject& Dialog() { return Object("Canvas/Dialog"); }
  std::string DialogText() { return Get<engine::Label>("Canvas/Dialog/Text").Text(); }
  engine::Camera& MainCamera() { return Get<engine::Camera>("MainCamera"); }
  /// Where the main camera draws a world point, in pixels.
  glm::vec2 ScreenOf(const glm::vec3& world) { return glm::vec2(MainCamera().WorldToScreenPoint(world)); }

  /// The stars lying in the town or flying: live clones, never the inactive template.
  std::vector<game::Star*> Stars() {
    std::vector<game::Star*> out;
    for (const auto& o : game.scene->Objects()) {
      if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
      if (auto* s = o->GetComponent<game::Star>()) out.push_back(s);
    }
    return out;
  }

  GameFixture game;
};

}  // namespace testing_town
