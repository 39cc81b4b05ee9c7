/*
 * Runs the scenery components in small JSON scenes for a set number of headless frames, then
 * compares the object's axes or position with values read before the run or worked out by hand.
 * Scenery does the set-up for each test: it registers the component types, loads the objects,
 * begins the scene and only then builds the driver that steps it.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/scene/SceneLoader.h"
#include "game/town/Registration.h"
#include "platform/headless/FrameDriver.h"

namespace {

/// A scene of scenery objects loaded from `objects` (comma-separated JSON), woken, at 40 frames
/// a second (a quarter of a second is 10 frames).
class Scenery {
 public:
  explicit Scenery(const std::string& objects) {
    game::RegisterComponents();
    engine::SceneLoader::LoadText(scene, R"({"objects": [)" + objects + "]}", "scenery.json");
    scene.Begin();
    driver = std::make_unique<platform::FrameDriver>(scene, 0.025f);
  }
  // The path must name an object in the loaded JSON, because the result of Find is dereferenced
  // unchecked.
  engine::Transform& T(const char* path) { return scene.Find(path)->GetTransform(); }

  // Declared before the driver, so it is built first and destroyed last, after the driver that
  // runs on it.
  engine::Scene scene;
  std::unique_ptr<platform::FrameDriver> driver;
};

void ExpectDirection(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
  EXPECT_NEAR(glm::distance(actual, expected), 0.0f, 1e-3f) << what;
}

// With no rotation the object's own axes match the world's, so only the tilted entries can tell a
// turn about its own axis from one about a world axis.
const glm::vec3 kOrientations[] = {{0, 0, 0}, {30, 45, 10}, {90, 0, 0}, {-20, 160, 75}};

std::string Euler(const glm::vec3& e) {
  return "[" + std::to_string(e.x) + ", " + std::to_string(e.y) + ", " + std::to_string(e.z) + "]";
}

TEST(Rotator, HalfATurnPerSecondAboutItsOwnZWhateverItsOrientation) {
  for (const glm::vec3& e : kOrientations) {
    Scenery s(R"({"name": "Fan", "rotation": )" + Euler(e) + R"(, "components": [{"type": "Rotator"}]})");
    engine::Transform& t = s.T("Fan");
    const glm::vec3 forward = t.Forward(), right = t.Right(), up = t.Up();
    // 20 frames of 0.025 s; at 180 degrees a second that is 4.5 degrees a frame and 90 in all,
    // which carries right onto the old up.
    s.driver->RunFor(0.5);
    ExpectDirection(t.Forward(), forward, "the z axis stays " + Euler(e));
    ExpectDirection(t.Right(), up, "a quarter turn in half a second " + Euler(e));
    s.driver->RunFor(0.5);
    ExpectDirection(t.Right(), -right, "half a turn in a second " + Euler(e));
  }
}

TEST(CloudContainer, TurnsAboutItsOwnUpAtItsRate) {
  struct Case {
    const char* speedField;
    double seconds;  // a quarter turn
  };
  // Both cases reach a quarter turn: 90 degrees a second needs 1 s, while 0.25 s needs 360 degrees
  // a second.
  for (const Case c : {Case{"", 0.25}, Case{R"(, "speed": 90)", 1.0}}) {
    for (const glm::vec3& e : kOrientations) {
      Scenery s(R"({"name": "Clouds", "rotation": )" + Euler(e) + R"(, "components": [{"type": "CloudContainer")" +
                c.speedField + "}]}");
      engine::Transform& t = s.T("Clouds");
      const glm::vec3 forward = t.Forward(), right = t.Right(), up = t.Up();
      s.driver->RunFor(c.seconds);
      ExpectDirection(t.Up(), up, "the up axis stays");
      ExpectDirection(t.Forward(), right, "a quarter turn " + Euler(e) + c.speedField);
      // Three more quarters complete the circle, so forward must be back where it began.
      s.driver->RunFor(c.seconds * 3);
      ExpectDirection(t.Forward(), forward, "a whole turn " + Euler(e) + c.speedField);
    }
  }
}

TEST(CreativeCamera, MovesTheCameraAlongItsOwnAxesAlsoAfterItTurns) {
  Scenery s(R"(
      {"name": "Cam", "position": [1, 2, 3], "rotation": [0, 90, 0]},
      {"name": "Rig", "components": [{"type": "CreativeCamera", "speed": [0.5, 0, 2], "cam": "/Cam"}]})");
  engine::Transform& cam = s.T("Cam");
  s.driver->RunFor(1.0);
  // Turned to face +x: forward is +x, right is -z.
  ExpectDirection(cam.Position(), glm::vec3(1 + 2, 2, 3 - 0.5f), "one second along its own axes");
  // Turning the camera mid-run catches a direction cached at the start: right is now +x and
  // forward +z, so half a second adds 0.25 to x and 1 to z.
  cam.SetEulerAngles({0, 0, 0});
  s.driver->RunFor(0.5);
  ExpectDirection(cam.Position(), glm::vec3(3 + 0.25f, 2, 2.5f + 1), "then along its new axes");
}

TEST(Cloud, FacesAwayFromTheCameraThatWasMainAtStart) {
  Scenery s(R"(
      {"name": "Main", "position": [0, 10, -10], "components": [{"type": "Camera", "isMain": true}]},
      {"name": "Other", "position": [50, 0, 0], "components": [{"type": "Camera", "isMain": true}]},
      {"name": "Cloud", "position": [5, 13, 10], "rotation": [0, 0, 40], "components": [{"type": "Cloud"}]})");
  engine::Transform& cloud = s.T("Cloud");
  s.driver->Step();
  // Cloud minus camera: (5, 13, 10) - (0, 10, -10) = (5, 3, 20).
  ExpectDirection(cloud.Forward(), glm::normalize(glm::vec3(5, 3, 20)), "away from the camera");
  EXPECT_NEAR(cloud.Right().y, 0.0f, 1e-5f) << "no roll: world up stays up";
  // A level right axis would also fit an upside-down cloud; this rules that out.
  EXPECT_GT(cloud.Up().y, 0.0f);

  // Another camera becomes the main one; the cloud still faces away from the first.
  s.scene.Find("Main")->GetComponent<engine::Camera>()->SetEnabled(false);
  // Unless the main camera really changed, the last check would prove nothing.
  ASSERT_EQ(engine::Camera::Main(s.scene), s.scene.Find("Other")->GetComponent<engine::Camera>());
  // From the first camera this gives (-10, 0, 10); from the other it would be (-60, 10, 0), so the
  // two can't be confused.
  cloud.SetPosition({-10, 10, 0});
  s.driver->Step();
  ExpectDirection(cloud.Forward(), glm::normalize(glm::vec3(-10, 0, 10)), "the camera found at start");
}

}  // namespace
