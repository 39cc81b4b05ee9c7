/*
 * Tests the HUD counters, the pointer against real buttons, the fit of camera and layout to the
 * screen shape, and the conversions between world and canvas. Hud loads a small scene from JSON
 * text at a chosen pixel size, with component references given as paths. Tests step its driver
 * before measuring, because the load and the layout need a frame. The ratio of width to height
 * runs through much of it, choosing button padding, camera pose and field of view. One test plays
 * the full town instead.
 */
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/MemoryStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/camera/CameraController.h"
#include "game/camera/ScreenTools.h"
#include "game/core/GameManager.h"
#include "game/town/Registration.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"
#include "game/tips/TipsManager.h"
#include "platform/headless/FrameDriver.h"
#include "GameFixture.h"
#include "TownFixture.h"

namespace {

/// A small town scene: the game's core objects, a camera rig, and a HUD canvas with the money
/// and star counters and one button in the bottom row.
constexpr const char* kHudScene = R"({
  "objects": [
    {"name": "Game", "components": [
      {"type": "SaveManager"},
      {"type": "GameManager", "saveManager": ".", "backgroundForceFX": "/ForceFX"}
    ]},
    {"name": "Map", "components": [{"type": "MapController"}]},
    {"name": "Monument", "components": [{"type": "CentralObject"}]},
    {"name": "ForceFX", "components": [{"type": "ParticleEffect"}]},
    {"name": "MainCamera", "components": [{"type": "Camera", "isMain": true, "fieldOfView": 40}]},
    {"name": "Cameras", "components": [{"type": "CameraController", "cam": "/MainCamera",
        "virtualCamera": "/Cameras/Main", "backPlane": "/Back",
        "widePosition": [0, 30, -30], "wideRotation": [45, 0, 0],
        "narrowPosition": [0, 40, -40], "narrowRotation": [50, 0, 0]}],
     "children": [{"name": "Main", "components": [{"type": "VirtualCamera", "priority": 10}]}]},
    {"name": "Back", "position": [0, 0, 60]},
    {"name": "Canvas", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "UIManager", "moneyCounter": "Top/Money", "starsCounter": "Top/Stars",
         "mainCamera": "/MainCamera", "mainCanvas": ".", "starsRect": "Top/Stars",
         "starsIcon": "Top/StarIcon", "buttonsLayout": "Row"}],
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
           "pivot": [0.5, 0], "sizeDelta": [0, 260]}, {"type": "HorizontalLayoutGroup"}],
        "children": [
          {"name": "Buy", "layer": 5, "components": [{"type": "RectTransform", "sizeDelta": [240, 240]},
              {"type": "Image"}, {"type": "Button"}]}
        ]}
     ]}
  ]
})";

class Hud {
 public:
  explicit Hud(float width = 540, float height = 960) {
    game::RegisterComponents();
    game::Settings::Use(scene, testing_town::TestSettings());
    // Size, settings and store are set before the text is loaded and the scene wakes, so that the
    // first fit already uses the right shape.
    scene.GetScreen() = {width, height};
    scene.SetStore(&store);
    driver = std::make_unique<platform::FrameDriver>(scene, 0.02f);
    engine::SceneLoader::LoadText(scene, kHudScene, "hud.json");
    scene.Begin();
  }

  // These helpers follow the result of Find and GetComponent directly, so the path must exist in
  // the scene text and carry the component asked for.
  engine::Label& Label(const char* path) { return *scene.Find(path)->GetComponent<engine::Label>(); }
  engine::RectTransform& Rect(const char* path) { return *scene.Find(path)->GetComponent<engine::RectTransform>(); }
  // Objects on the canvas have their world position in screen pixels, which lets a test press
  // exactly where an element lies.
  glm::vec2 ScreenPos(const char* path) { return glm::vec2(scene.Find(path)->GetTransform().Position()); }

  // Before the scene for the same reason as in the shared fixture: the scene holds its address and
  // must be destroyed first.
  engine::MemoryStore store;
  engine::Scene scene;
  std::unique_ptr<platform::FrameDriver> driver;
};

TEST(Hud, CountersFollowMoneyAndStarsWithOneBounceEachAndNoHaptic) {
  Hud hud;
  hud.driver->Step();
  game::GameManager& gm = *game::GameManager::Instance(hud.scene);
  // The starting amounts from the test settings, granted in the first frame; the counters must
  // have followed by its end.
  EXPECT_EQ(hud.Label("Canvas/Top/Money").Text(), "100");
  EXPECT_EQ(hud.Label("Canvas/Top/Stars").Text(), "2");
  // Taken after the load, so only haptics from the changes below can alter it.
  const int ticks = hud.driver->Haptics().light;

  gm.AddMoney(899.0);  // 999
  gm.AddMoney(501.0);  // 1.5e3
  // 100 + 899 + 501 = 1500 is shown shortened, while the 500 left after spending is written out.
  EXPECT_EQ(hud.Label("Canvas/Top/Money").Text(), "1.5k");
  EXPECT_EQ(hud.driver->Haptics().light, ticks) << "money arriving plays no haptic";
  // A change only starts the bounce; the scale moves when frames pass.
  EXPECT_EQ(hud.Rect("Canvas/Top/Money").GetTransform().LocalScale(), glm::vec3(1.0f));
  hud.driver->Step(5);
  EXPECT_GT(hud.Rect("Canvas/Top/Money").GetTransform().LocalScale().x, 1.1f) << "bouncing";
  gm.AddMoney(-1000.0);
  EXPECT_EQ(hud.Label("Canvas/Top/Money").Text(), "500");
  EXPECT_EQ(hud.driver->Haptics().light, ticks) << "spending bounces too, silently";

  gm.AddStars(10);
  EXPECT_EQ(hud.Label("Canvas/Top/Stars").Text(), "12");
  // The icon bounces around the 0.85 it has in the scene text, not around 1: past 0.95 after 5
  // frames and back to 0.85 after 15.
  EXPECT_EQ(hud.Rect("Canvas/Top/StarIcon").GetTransform().LocalScale(), glm::vec3(0.85f));
  EXPECT_EQ(hud.driver->Haptics().light, ticks) << "stars play no haptic";
  hud.driver->Step(5);
  EXPECT_GT(hud.Rect("Canvas/Top/StarIcon").GetTransform().LocalScale().x, 0.95f);
  hud.driver->Step(10);
  EXPECT_NEAR(hud.Rect("Canvas/Top/StarIcon").GetTransform().LocalScale().x, 0.85f, 1e-6f);
}

TEST(Hud, PointerOverInterfaceThroughTheRealHitTest) {
  Hud hud;
  hud.driver->Step();
  // Read after a step, once the layout group has placed the button in its row.
  const glm::vec2 button = hud.ScreenPos("Canvas/Row/Buy");
  hud.driver->Down(button);
  hud.driver->Step();
  EXPECT_TRUE(game::UIManager::IsPointerOverUIObject(hud.scene));
  EXPECT_FALSE(game::GameManager::Instance(hud.scene)->IsForced());
  // The middle of the 540x960 screen, clear of counters and buttons. The pointer is still down, so
  // the boost begins without a new press.
  hud.driver->Move({270, 480});
  hud.driver->Step();
  EXPECT_FALSE(game::UIManager::IsPointerOverUIObject(hud.scene));
  EXPECT_TRUE(game::GameManager::Instance(hud.scene)->IsForced());
}

TEST(Hud, ScreenShapeFactorAndButtonRowPadding) {
  struct Case {
    float width, height;
    float percent;
    float padding;
  };
  // The expected factors follow (aspect - 0.468) / (0.8 - 0.468), kept within 0 and 1. 900x1600
  // has aspect 0.5625, and 0.0945 / 0.332 = 0.2846; 900x1950 lies below the range and gives 0, a
  // square lies above it and gives 1. From one half on, the padding is 100 instead of 15.
  const float halfway = (0.468f + 0.8f) / 2;
  for (const Case c : {Case{900, 1950, 0.0f, 15}, Case{900, 1600, 0.2846f, 15}, Case{750, 1000, 0.8494f, 100},
                       Case{halfway * 1000, 1000, 0.5f, 100}, Case{1000, 1000, 1.0f, 100}}) {
    Hud hud(c.width, c.height);
    hud.driver->Step();
    const game::UIManager& ui = *game::UIManager::Instance(hud.scene);
    EXPECT_NEAR(ui.CameraFOVPercent(), c.percent, 1e-3f) << c.width << ":" << c.height;
    const auto& row = *hud.scene.Find("Canvas/Row")->GetComponent<engine::HorizontalLayoutGroup>();
    EXPECT_EQ(row.paddingLeft, c.padding);
    EXPECT_EQ(row.paddingRight, c.padding);
  }
  // The halfway shape sits on the edge of the padding rule, so rounding may lower its factor by no
  // more than a hair.
  EXPECT_GE(game::UIManager::FovPercentForAspect((0.468f + 0.8f) / 2), 0.5f - 1e-6f);
}

// The town's rate is the speed meter's: the HUD's older speed label shows the game's own rate,
// which nothing assigns, so in a town that earns it reads zero and stays hidden where it cannot
// mislead. A rate wired into it, or the label shown, is a change to decide on, not a slip.
TEST(Hud, SpeedLabelShowsTheUnassignedRateAsZero) {
  // Segments and a lawnmower are saved as bought, so the town earns from the start and a zero on
  // the old label cannot be blamed on an empty town.
  testing_town::TownFixture town(
      {{"GameData", R"({"money":100.0,"segmentsLevels":[1,1,1]})"}, {"Lawnmower", R"({"position":0.5,"level":3})"}});
  town.Begin();
  town.driver.RunFor(2.0);
  EXPECT_NE(town.Get<engine::Label>("Canvas/SpeedMeter/Text").Text(), "0/sec") << "the town earns";
  const auto& label = town.Object("Canvas/Top/Speed");
  // Ties the label looked at here to the one the UI manager holds, so the two checks below are
  // about the right object.
  EXPECT_EQ(game::UIManager::Instance(town.scene)->speedText, label.GetComponent<engine::Label>());
  EXPECT_EQ(label.GetComponent<engine::Label>()->Text(), "0/sec");
  EXPECT_FALSE(label.ActiveInHierarchy());
}

// Where a picked-up star flies to, in canvas units from the canvas's bottom-left corner: 250
// units right of the canvas's middle (the counter's anchored position in the scene above). The
// canvas is the screen over the scale that fits 1080x1920 halfway between width and height: 1 at
// 540x960 pixels (a canvas of 1080x1920), sqrt(900/1080 * 1950/1920) at 900x1950 (978.3x2119.6).
TEST(Hud, StarsOnCanvasPositionIsHalfTheCanvasPlusTheCounter) {
  // Half of 1080 plus 250 is 790, and half of 978.3 plus 250 is 739.14. The counter's own y is 0,
  // so the heights are plain halves of 1920 and 2119.6.
  for (const auto& [width, height, expected] : {std::tuple{540.0f, 960.0f, glm::vec2(790, 960)},
                                                std::tuple{900.0f, 1950.0f, glm::vec2(739.14f, 1059.81f)}}) {
    Hud hud(width, height);
    hud.driver->Step();
    const glm::vec2 p = game::UIManager::Instance(hud.scene)->StarsOnCanvasPosition();
    EXPECT_NEAR(p.x, expected.x, 0.05f) << width << "x" << height;
    EXPECT_NEAR(p.y, expected.y, 0.05f) << width << "x" << height;
  }
}

TEST(CameraFit, FieldOfViewAndPoseByScreenShape) {
  struct Case {
    float width, height;
    float verticalFov;
    bool wide;
  };
  // The pose changes at the same halfway shape as the button padding, and the edge itself counts
  // as wide.
  const float halfway = (0.468f + 0.8f) / 2;
  for (const Case c : {Case{900, 1600, 46.4f, false}, Case{900, 1950, 49.5f, false}, Case{1000, 1000, 35.0f, true},
                       Case{halfway * 1000, 1000, 0.0f, true}}) {
    Hud hud(c.width, c.height);
    hud.driver->Step();
    const auto& controller = *hud.scene.Find("Cameras")->GetComponent<game::CameraController>();
    const auto& vcam = *hud.scene.Find("Cameras/Main")->GetComponent<engine::VirtualCamera>();
    // A zero stands for no expected value: the halfway case checks the pose alone.
    if (c.verticalFov > 0) {
      EXPECT_NEAR(controller.fov, c.verticalFov, 0.05f) << c.width << ":" << c.height;
    }
    // With no zoom running, the virtual camera carries the controller's value exactly.
    EXPECT_EQ(vcam.fieldOfView, controller.fov);
    const glm::vec3 expected = c.wide ? glm::vec3(0, 30, -30) : glm::vec3(0, 40, -40);
    EXPECT_EQ(vcam.GetTransform().Position(), expected) << c.width << ":" << c.height;
  }
}

TEST(CameraFit, DesignTimeRecomputationRunsOnlyWhenAsked) {
  Hud hud(900, 1600);
  hud.driver->Step();
  auto& controller = *hud.scene.Find("Cameras")->GetComponent<game::CameraController>();
  auto& vcam = *hud.scene.Find("Cameras/Main")->GetComponent<engine::VirtualCamera>();
  // A value the fit would not give for this screen, so a recomputation cannot go unnoticed.
  vcam.fieldOfView = 10.0f;
  controller.OnDesignChange();
  EXPECT_EQ(vcam.fieldOfView, 10.0f);
  controller.updateFov = true;
  controller.OnDesignChange();
  EXPECT_NEAR(vcam.fieldOfView, 46.4f, 0.05f);
  // The flag is a request for one recomputation and is cleared when served; a later change needs
  // it set again.
  EXPECT_FALSE(controller.updateFov);
}

TEST(CameraFit, BackPlaneFillsTheView) {
  Hud hud(900, 1600);
  hud.driver->Step();
  const auto& cam = *hud.scene.Find("MainCamera")->GetComponent<engine::Camera>();
  // 900x1600 takes the narrow pose at z = -40 and the plane stands at z = 60, so they are 100
  // units apart along z.
  const float d = 60.0f - (-40.0f);
  // The height of the view at distance d is 2 * d * tan(fov / 2), with the last factor turning
  // degrees into radians. For 46.4 degrees and 100 units that is about 85.7.
  const float s = d * 2.0f * std::tan(cam.fieldOfView * 0.5f * 0.017453292f);
  const glm::vec3 scale = hud.scene.Find("Back")->GetTransform().LocalScale();
  EXPECT_NEAR(scale.x, s * cam.Aspect() * 0.2f, 1e-3f);
  // The plane is stretched along its own x and z, x taking the aspect as well; y stays untouched.
  EXPECT_EQ(scale.y, 1.0f);
  EXPECT_NEAR(scale.z, s * 0.2f, 1e-3f);
}

TEST(CameraFit, BoostZoomNarrowsTwoDegreesInAboutFourTenthsOfASecond) {
  Hud hud(900, 1600);
  hud.driver->Step();
  auto& controller = *hud.scene.Find("Cameras")->GetComponent<game::CameraController>();
  const auto& vcam = *hud.scene.Find("Cameras/Main")->GetComponent<engine::VirtualCamera>();
  const float base = controller.fov;
  controller.ForceFOV(true);
  // 0.2 s at five degrees a second is one degree, half of the two.
  hud.driver->RunFor(0.2);
  EXPECT_NEAR(vcam.fieldOfView, base - 1.0f, 0.15f) << "halfway: five degrees a second";
  hud.driver->RunFor(0.22);
  // Two degrees take 0.4 s, so after 0.42 s the target is reached. It may be passed by up to one
  // step, 5 * 0.02 = 0.1 degrees, which the lower bound allows for.
  EXPECT_LE(vcam.fieldOfView, base - 2.0f);
  EXPECT_GE(vcam.fieldOfView, base - 2.0f - 5.0f * 0.02f - 1e-4f) << "at most one step past the target";

  controller.ForceFOV(false);
  hud.driver->RunFor(0.2);
  EXPECT_NEAR(vcam.fieldOfView, base - 1.0f, 0.15f) << "halfway back";
  controller.ForceFOV(true);  // held again mid-way: narrowing resumes from here
  hud.driver->RunFor(0.1);
  // From about one degree below the base, 0.1 s takes off another half, giving about 1.5. A zoom
  // restarted from the base would only be at 0.5 and fail here.
  EXPECT_LT(vcam.fieldOfView, base - 1.2f);
  controller.ForceFOV(false);
  hud.driver->RunFor(1.0);
  EXPECT_GE(vcam.fieldOfView, base);
  // Widening may also run past its target by a step of 0.1 degrees; the extra hundredth leaves
  // room for rounding.
  EXPECT_LT(vcam.fieldOfView, base + 0.11f);
}

TEST(CameraFit, HoldingOnTheTownZoomsThroughTheGameManager) {
  Hud hud(900, 1600);
  hud.driver->Step();
  const auto& controller = *hud.scene.Find("Cameras")->GetComponent<game::CameraController>();
  const auto& vcam = *hud.scene.Find("Cameras/Main")->GetComponent<engine::VirtualCamera>();
  // The screen centre, where no interface element lies, so the hold counts as one on the town.
  hud.driver->Down({450, 800});
  // 0.3 s until the hold sets off the effects, then 0.5 s for a zoom that needs about 0.4 s.
  hud.driver->RunFor(0.3 + 0.5);
  EXPECT_TRUE(controller.IsZoomed());
  EXPECT_LE(vcam.fieldOfView, controller.fov - 2.0f);
  EXPECT_TRUE(hud.scene.Find("ForceFX")->GetComponent<engine::ParticleEffect>()->IsPlaying());
  hud.driver->Up({450, 800});
  // Longer than the 0.4 s the view needs to widen again, so it must be back at the base by now.
  hud.driver->RunFor(0.6);
  EXPECT_FALSE(controller.IsZoomed());
  EXPECT_GE(vcam.fieldOfView, controller.fov);
}

TEST(ScreenTools, WorldToCanvasInFrontAtAndBehindTheCamera) {
  Hud hud(540, 960);
  hud.driver->Step();
  const auto& cam = *hud.scene.Find("MainCamera")->GetComponent<engine::Camera>();
  const auto& canvas = hud.Rect("Canvas");
  const engine::Transform& t = cam.GetTransform();

  // Straight ahead: the canvas centre.
  const glm::vec2 ahead = game::ScreenTools::WorldToCanvasPosition(cam, t.Position() + t.Forward() * 10.0f, canvas, true);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-2f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-2f);
  // A point in front and to the right lands right of centre, where the camera draws it.
  const glm::vec3 rightAhead = t.Position() + t.Forward() * 10.0f + t.Right() * 2.0f;
  const glm::vec2 right = game::ScreenTools::WorldToCanvasPosition(cam, rightAhead, canvas, true);
  const glm::vec3 screen = cam.WorldToScreenPoint(rightAhead);
  const float k = hud.scene.Find("Canvas")->GetComponent<engine::Canvas>()->ScaleFactor();
  // Pixels counted from the screen's middle, 270 of 540, and divided by the canvas scale give
  // canvas units from the canvas centre. The canvas is 1080 wide here, so a pixel is two units.
  EXPECT_NEAR(right.x, (screen.x - 270.0f) / k, 1e-2f);
  EXPECT_GT(right.x, 0.0f);
  // Behind and to the right: still on the right (far out), never mirrored to the left.
  const glm::vec3 rightBehind = t.Position() - t.Forward() * 10.0f + t.Right() * 2.0f;
  const glm::vec2 behind = game::ScreenTools::WorldToCanvasPosition(cam, rightBehind, canvas, true);
  // Behind the camera the depth is negative, and dividing by it swaps left and right. The
  // conversion has to undo that and put the point farther out than the one in front, so that
  // something pointing at it still points right.
  EXPECT_GT(behind.x, right.x);
  EXPECT_LT(cam.WorldToScreenPoint(rightBehind).x, 270.0f) << "a plain projection would mirror it";
  // Exactly at the camera: counts as behind, projected from the camera itself; no crash, no NaN.
  const glm::vec2 at = game::ScreenTools::WorldToCanvasPosition(cam, t.Position(), canvas, true);
  // The depth is 0 here, and a plain perspective division by it would give infinity or NaN.
  EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
  EXPECT_EQ(at, glm::vec2(0.0f));
}

TEST(ScreenTools, CanvasCentreIsTheWorldPointUnderTheScreenCentre) {
  Hud hud(540, 960);
  hud.driver->Step();
  const auto& cam = *hud.scene.Find("MainCamera")->GetComponent<engine::Camera>();
  // The last argument is the distance from the camera, and canvas positions count from the centre,
  // so {0, 0} at 25 must lie 25 units along the view direction.
  const glm::vec3 p = game::ScreenTools::CanvasToWorldPosition(cam, {0, 0}, hud.Rect("Canvas"), 25.0f);
  const glm::vec3 expected = cam.GetTransform().Position() + cam.GetTransform().Forward() * 25.0f;
  EXPECT_NEAR(glm::length(p - expected), 0.0f, 1e-3f);
  // 540x960 brought to a width of 1080 doubles to a height of 1920; the 1 given as the second
  // component leaves no trace in the result.
  EXPECT_EQ(game::ScreenTools::AdaptedScreenSize(hud.scene.GetScreen(), {1080, 1}), glm::vec2(1080, 1920));
}

}  // namespace
