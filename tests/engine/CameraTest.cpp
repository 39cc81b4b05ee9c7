/*
 * Tests the mapping between world and screen, the choice of the main camera, and the rig that
 * drives it from virtual cameras. The mapping tests set a lens and a pose, then compare points
 * with values worked out by hand or with the conversion back. The rig tests create virtual
 * cameras, step the scene and check that the main camera has the pose and field of view of the
 * chosen one, or of a blend towards it. The rig acts during a step, so a change of priority,
 * enabling or target shows only after the next one. The last test loads such cameras from JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/camera/Camera.h"
#include "engine/camera/CameraRig.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/tween/Easing.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::Camera;
using engine::CameraRig;
using engine::EulerToQuat;
using engine::VirtualCamera;

::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f) {
  // The tolerance is a distance, not a limit per component. For screen points it mixes pixels in x
  // and y with world units in z.
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

/// Same rotation: q and -q count as equal.
::testing::AssertionResult Near(const glm::quat& actual, const glm::quat& expected, float tolerance = 1e-4f) {
  // For unit quaternions the absolute dot product is the cosine of half the angle between them, so
  // 1e-4 lets rotations up to about 1.6 degrees apart pass.
  if (std::abs(std::abs(glm::dot(actual, expected)) - 1.0f) <= tolerance) return ::testing::AssertionSuccess();
  const glm::vec3 a = engine::QuatToEuler(actual);
  const glm::vec3 e = engine::QuatToEuler(expected);
  return ::testing::AssertionFailure() << "rotation (" << a.x << ", " << a.y << ", " << a.z << ") is not (" << e.x
                                       << ", " << e.y << ", " << e.z << ")";
}

struct Lens {
  const char* name;
  bool orthographic;
  float fieldOfView;
  float orthographicSize;
};

struct Pose {
  glm::vec3 position;
  glm::vec3 euler;
};

constexpr Lens kLenses[] = {
    {"perspective 60", false, 60.0f, 5.0f},
    {"perspective 35", false, 35.0f, 5.0f},
    {"orthographic 5", true, 60.0f, 5.0f},
};
// The second pose is pitched and turned, the third turned past 180 degrees and rolled, so errors
// of sign or rotation order, which the first pose would hide, show up.
constexpr Pose kPoses[] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 18, -16}, {45, 30, 0}}, {{-3, 2, 7}, {-20, 200, 15}}};
constexpr glm::vec2 kScreens[] = {{540, 960}, {960, 540}, {800, 800}};

/// One camera on a portrait 540×960 screen, at the origin looking along +z.
class CameraTest : public ::testing::Test {
 protected:
  // GetScreen gives the scene's own screen by reference: a test resizes it by assignment and the
  // camera uses the new size at the next call. The scene is declared before camera because the
  // camera lives in it.
  CameraTest() : camera(scene.CreateObject("Camera").AddComponent<Camera>()) { scene.GetScreen() = {540, 960}; }

  void Set(const Lens& lens, const Pose& pose) {
    camera.orthographic = lens.orthographic;
    camera.fieldOfView = lens.fieldOfView;
    camera.orthographicSize = lens.orthographicSize;
    camera.GetTransform().SetPosition(pose.position);
    camera.GetTransform().SetEulerAngles(pose.euler);
  }

  static std::string Describe(const Lens& lens, const Pose& pose, glm::vec2 screen) {
    return std::string(lens.name) + " at (" + std::to_string(pose.position.x) + ", " +
           std::to_string(pose.position.y) + ", " + std::to_string(pose.position.z) + ") turned (" +
           std::to_string(pose.euler.x) + ", " + std::to_string(pose.euler.y) + ", " + std::to_string(pose.euler.z) +
           ") on " + std::to_string(screen.x) + "x" + std::to_string(screen.y);
  }

  engine::Scene scene;
  Camera& camera;
};

// Converts in both directions for the combinations of screen, lens and pose. The z of a screen
// point is the depth along the camera's forward axis, not the distance to the point, and may be
// negative. No case has depth 0, where a perspective view has no defined pixel.
TEST_F(CameraTest, WorldAndScreenPointsRoundTrip) {
  // Camera-space offsets, in front of and behind the camera.
  const glm::vec3 offsets[] = {{0, 0, 5}, {1, -2, 10}, {-4, 3, 20}, {0.5f, 0.5f, 0.31f}, {1, 2, -10}};
  const glm::vec2 pixelFractions[] = {{0, 0}, {1, 1}, {0.25f, 0.8f}, {0.9f, 0.1f}};
  const float depths[] = {0.5f, 7.0f, 100.0f, -3.0f};
  for (const glm::vec2 screen : kScreens) {
    scene.GetScreen() = {screen.x, screen.y};
    for (const Lens& lens : kLenses) {
      for (const Pose& pose : kPoses) {
        Set(lens, pose);
        const std::string where = Describe(lens, pose, screen);
        const engine::Transform& t = camera.GetTransform();
        for (const glm::vec3& offset : offsets) {
          const glm::vec3 world = t.Position() + t.Rotation() * offset;
          const glm::vec3 s = camera.WorldToScreenPoint(world);
          EXPECT_NEAR(s.z, offset.z, 1e-3f) << where;
          EXPECT_TRUE(Near(camera.ScreenToWorldPoint(s), world)) << where;
        }
        for (const glm::vec2 f : pixelFractions) {
          for (const float depth : depths) {
            const glm::vec3 s(f * screen, depth);
            // A hundredth of a pixel: half a unit from a camera 24 units out, float world
            // coordinates are good to a few thousandths of a pixel.
            EXPECT_TRUE(Near(camera.WorldToScreenPoint(camera.ScreenToWorldPoint(s)), s, 1e-2f)) << where;
          }
        }
      }
    }
  }
}

// The axis through the screen's centre depends on neither lens nor aspect, so one expectation fits
// the whole grid. Rays start on the near plane, not at the camera, which is why nearClip enters
// the origin.
TEST_F(CameraTest, ScreenCentreIsTheForwardAxis) {
  for (const glm::vec2 screen : kScreens) {
    scene.GetScreen() = {screen.x, screen.y};
    for (const Lens& lens : kLenses) {
      for (const Pose& pose : kPoses) {
        Set(lens, pose);
        const std::string where = Describe(lens, pose, screen);
        const glm::vec3 forward = camera.GetTransform().Forward();
        const engine::Ray ray = camera.ScreenPointToRay(screen * 0.5f);
        EXPECT_TRUE(Near(ray.direction, forward, 1e-5f)) << where;
        EXPECT_TRUE(Near(ray.origin, pose.position + forward * camera.nearClip, 1e-4f)) << where;
        EXPECT_TRUE(Near(camera.WorldToScreenPoint(pose.position + forward * 12.0f), {screen * 0.5f, 12.0f})) << where;
      }
    }
  }
}

TEST_F(CameraTest, PointsAtKnownAnglesLandOnTheRightPixels) {
  // 540×960 (aspect 0.5625). With a vertical field of view F, a point at angle a above the axis
  // lands at y = 480 + 480·tan(a)/tan(F/2) and one at angle b to the right at
  // x = 270 + 270·tan(b)/(0.5625·tan(F/2)). tan 30° = 0.5773503, tan 15° = 0.2679492,
  // tan 10° = 0.1763270.
  struct Case {
    const char* what;
    float fieldOfView;
    glm::vec3 euler;
    glm::vec3 world;
    glm::vec2 pixel;
  };
  // At a field of view of 90 the half height is tan 45° = 1, so 5 up at depth 10 gives 480 + 480 *
  // 0.5 = 720. Pixels outside the screen are not clamped: the last case lands at a y of about
  // -351.
  const Case cases[] = {
      {"15 degrees up", 60, {0, 0, 0}, {0, 10 * 0.2679492f, 10}, {270, 702.7688f}},
      {"30 degrees up: the top edge", 60, {0, 0, 0}, {0, 10 * 0.5773503f, 10}, {270, 960}},
      {"30 degrees down: the bottom edge", 60, {0, 0, 0}, {0, -0.5773503f, 1}, {270, 0}},
      {"10 degrees right", 60, {0, 0, 0}, {10 * 0.1763270f, 0, 10}, {416.5955f, 480}},
      {"half the screen height up at fov 90", 90, {0, 0, 0}, {0, 5, 10}, {270, 720}},
      // Turned to look along +x: right is then -z.
      {"10 degrees right of a camera facing +x", 60, {0, 90, 0}, {10, 0, -10 * 0.1763270f}, {416.5955f, 480}},
      // Pitched 45° down, the point straight below is 45° under the axis, off the bottom.
      {"straight below a camera pitched down 45", 60, {45, 0, 0}, {0, -10, 0}, {270, 480 - 480 / 0.5773503f}},
  };
  for (const Case& c : cases) {
    camera.fieldOfView = c.fieldOfView;
    camera.GetTransform().SetEulerAngles(c.euler);
    const glm::vec3 s = camera.WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.pixel.x, 1e-2f) << c.what;
    EXPECT_NEAR(s.y, c.pixel.y, 1e-2f) << c.what;
  }
}

TEST_F(CameraTest, OrthographicSizeIsHalfTheViewHeight) {
  // Size 5 on 540×960: the view is 10 units high and 5.625 wide, whatever the depth.
  camera.orthographic = true;
  camera.orthographicSize = 5;
  struct Case {
    glm::vec3 world;
    glm::vec2 pixel;
  };
  // Ten units over 960 pixels and 5.625 over 540 both give 96 pixels per unit, so x = 1.40625
  // lands at 270 + 135 = 405 and y = -2.5 at 480 - 240 = 240.
  for (const Case& c : {Case{{0, 5, 3}, {270, 960}}, Case{{0, -2.5f, 40}, {270, 240}},
                        Case{{1.40625f, 0, 8}, {405, 480}}, Case{{-2.8125f, -5, 1}, {0, 0}}}) {
    EXPECT_TRUE(Near(camera.WorldToScreenPoint(c.world), {c.pixel, c.world.z})) << c.world.x << ", " << c.world.y;
  }
}

// A caller has to look at the sign of z before using x and y, because a point behind the camera
// still gets pixels that lie on the screen.
TEST_F(CameraTest, PointsBehindTheCameraHaveNegativeDepth) {
  // (1, 2, -10): ten units behind. In perspective its x, y are mirrored through the centre:
  // x = 270 - 270·0.1/(0.5625·tan 30°), y = 480 - 480·0.2/tan 30°. In orthographic they are
  // those of (1, 2) in front: x = 270 + 270/2.8125, y = 480 + 480·2/5.
  struct Case {
    bool orthographic;
    glm::vec2 pixel;
  };
  for (const Case& c : {Case{false, {186.8616f, 313.7231f}}, Case{true, {366, 672}}}) {
    camera.orthographic = c.orthographic;
    const glm::vec3 s = camera.WorldToScreenPoint({1, 2, -10});
    EXPECT_FLOAT_EQ(s.z, -10.0f);
    EXPECT_NEAR(s.x, c.pixel.x, 1e-2f) << (c.orthographic ? "orthographic" : "perspective");
    EXPECT_NEAR(s.y, c.pixel.y, 1e-2f) << (c.orthographic ? "orthographic" : "perspective");
  }
  camera.orthographic = false;
  camera.GetTransform().SetPosition({0, 18, -16});
  camera.GetTransform().SetEulerAngles({45, 0, 0});
  // Seen from (0, 18, -16) along (0, -0.707, 0.707), this point has depth -0.707 * (12 + 14),
  // about -18. The world origin in the next check has 0.707 * (18 + 16), about 24.
  EXPECT_LT(camera.WorldToScreenPoint({0, 30, -30}).z, 0.0f);
  EXPECT_GT(camera.WorldToScreenPoint({0, 0, 0}).z, 0.0f);
}

TEST_F(CameraTest, RayThroughAPixelPassesThroughItsWorldPoints) {
  const glm::vec2 pixels[] = {{0, 0}, {540, 960}, {100, 700}, {270, 480}, {500, 20}};
  const float depths[] = {1.0f, 9.0f, 250.0f};
  for (const Lens& lens : kLenses) {
    for (const Pose& pose : kPoses) {
      Set(lens, pose);
      const std::string where = Describe(lens, pose, {540, 960});
      for (const glm::vec2 pixel : pixels) {
        const engine::Ray ray = camera.ScreenPointToRay(pixel);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f) << where;
        EXPECT_NEAR(camera.WorldToScreenPoint(ray.origin).z, camera.nearClip, 1e-4f) << where;
        for (const float depth : depths) {
          const glm::vec3 p = camera.ScreenToWorldPoint({pixel, depth});
          // Away from the centre of a perspective view, the distance along the ray is longer than
          // the depth, so it is found by projecting the point onto the ray. A negative value would
          // put the point before the near plane.
          const float along = glm::dot(p - ray.origin, ray.direction);
          EXPECT_GE(along, 0.0f) << where;
          // Float error grows with distance and so does the tolerance: 1e-4 at depth 1, 0.025 at
          // depth 250.
          EXPECT_TRUE(Near(ray.GetPoint(along), p, 1e-4f * std::max(1.0f, depth))) << where << " depth " << depth;
        }
      }
    }
  }
}

TEST_F(CameraTest, AspectFollowsTheScreenUnlessOverridden) {
  EXPECT_FLOAT_EQ(camera.Aspect(), 0.5625f);
  scene.GetScreen() = {1920, 1080};
  EXPECT_FLOAT_EQ(camera.Aspect(), 1920.0f / 1080.0f);
  camera.SetAspectOverride(2.0f);
  EXPECT_FLOAT_EQ(camera.Aspect(), 2.0f);
  // The overridden aspect widens the view; the screen's pixels still span it: the right edge
  // at depth 1 is tan 30° · 2 units out.
  EXPECT_NEAR(camera.WorldToScreenPoint({2 * 0.5773503f, 0, 1}).x, 1920.0f, 1e-2f);
  camera.ClearAspectOverride();
  EXPECT_FLOAT_EQ(camera.Aspect(), 1920.0f / 1080.0f);
}

// Uses a moved and turned camera so that the view part of the matrix is tested too. After division
// by w, depth runs from -1 at the near plane to 1 at the far plane.
TEST_F(CameraTest, ProjectionMapsNearAndFarToMinusOneAndOne) {
  for (const Lens& lens : kLenses) {
    Set(lens, kPoses[1]);
    const engine::Transform& t = camera.GetTransform();
    for (const auto& [depth, z] : {std::pair{camera.nearClip, -1.0f}, std::pair{camera.farClip, 1.0f}}) {
      const glm::vec4 clip = camera.ViewProjectionMatrix() * glm::vec4(t.Position() + t.Forward() * depth, 1.0f);
      EXPECT_NEAR(clip.z / clip.w, z, 1e-4f) << lens.name;
      // A perspective matrix puts the view depth into w for the division. An orthographic one
      // leaves w at 1, so this check does not apply to it.
      if (!lens.orthographic) {
        EXPECT_NEAR(clip.w, depth, 1e-3f) << lens.name;
      }
    }
  }
}

// A camera counts as main by its flag or by its object's tag. Among those that are enabled and
// active, the one created first is chosen.
TEST(MainCamera, IsTheFirstLiveCameraMarkedMainOrTagged) {
  engine::Scene scene;
  EXPECT_EQ(Camera::Main(scene), nullptr);
  Camera& plain = scene.CreateObject("Plain").AddComponent<Camera>();
  Camera& marked = scene.CreateObject("Marked").AddComponent<Camera>();
  marked.isMain = true;
  engine::WorldObject& taggedObject = scene.CreateObject("Tagged");
  taggedObject.SetTag(Camera::kMainCameraTag);
  Camera& tagged = taggedObject.AddComponent<Camera>();
  scene.Begin();

  EXPECT_FALSE(plain.IsMain());
  EXPECT_TRUE(tagged.IsMain());
  EXPECT_EQ(Camera::Main(scene), &marked);
  marked.SetEnabled(false);
  EXPECT_EQ(Camera::Main(scene), &tagged);
  marked.SetEnabled(true);
  EXPECT_EQ(Camera::Main(scene), &marked) << "creation order decides, not enable order";
  // Now the tagged object is inactive, the marked camera has lost its flag and the plain one had
  // neither, so the answer is null and not some other camera.
  taggedObject.SetActive(false);
  marked.isMain = false;
  EXPECT_EQ(Camera::Main(scene), nullptr);
  taggedObject.SetActive(true);
  // The search must pass over a destroyed camera at once, before the next step, and still find
  // nothing after it.
  scene.Destroy(taggedObject);
  EXPECT_EQ(Camera::Main(scene), nullptr) << "destroyed this frame";
  scene.Step(0.02f);
  EXPECT_EQ(Camera::Main(scene), nullptr);
}

/// A main camera and virtual cameras, stepped at 50 frames a second.
class RigTest : public ::testing::Test {
 protected:
  // The virtual cameras in these tests use neither this position nor a field of view of 50, so a
  // main camera the rig has not touched can be told from one it has.
  RigTest() {
    main = &scene.CreateObject("Main").AddComponent<Camera>();
    main->isMain = true;
    main->fieldOfView = 50.0f;
    main->GetTransform().SetPosition({7, 7, 7});
  }

  VirtualCamera& Virtual(const std::string& name, int priority, glm::vec3 position, glm::vec3 euler, float fov,
                         bool enabled = true) {
    // Creation order is also enabling order, which decides ties. A camera made with enabled false
    // is switched off before a step runs, so the rig does not pick it.
    VirtualCamera& v = scene.CreateObject(name).AddComponent<VirtualCamera>();
    v.priority = priority;
    v.fieldOfView = fov;
    v.GetTransform().SetPosition(position);
    v.GetTransform().SetEulerAngles(euler);
    v.SetEnabled(enabled);
    return v;
  }

  CameraRig& Rig() { return scene.System<CameraRig>(); }

  ::testing::AssertionResult MainIsAt(glm::vec3 position, glm::quat rotation, float fov) {
    const engine::Transform& t = main->GetTransform();
    if (auto r = Near(t.Position(), position); !r) return r;
    if (auto r = Near(t.Rotation(), rotation); !r) return r;
    if (std::abs(main->fieldOfView - fov) > 1e-3f) {
      return ::testing::AssertionFailure() << "field of view " << main->fieldOfView << " is not " << fov;
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult MainIsAt(const VirtualCamera& v) {
    return MainIsAt(v.Position(), v.Rotation(), v.fieldOfView);
  }

  engine::Scene scene;
  platform::FrameDriver driver{scene, 0.02f};
  Camera* main = nullptr;
};

// The winner is created between the other two, so picking the first or the last would not pass by
// chance. With no earlier choice there is nothing to blend from, and the first pick takes effect
// at once.
TEST_F(RigTest, HighestPriorityWinsAndTheFirstPickCuts) {
  Virtual("Low", 1, {1, 0, 0}, {0, 0, 0}, 40);
  VirtualCamera& high = Virtual("High", 5, {0, 10, -5}, {30, 0, 0}, 70);
  Virtual("Middle", 3, {0, 0, 9}, {0, 90, 0}, 30);
  driver.Step(1);
  EXPECT_EQ(Rig().ActiveVirtualCamera(), &high);
  EXPECT_FALSE(Rig().IsBlending());
  EXPECT_TRUE(MainIsAt(high));
}

TEST_F(RigTest, TiesGoToTheCameraEnabledMostRecently) {
  VirtualCamera& first = Virtual("First", 5, {1, 0, 0}, {0, 0, 0}, 40);
  VirtualCamera& second = Virtual("Second", 5, {2, 0, 0}, {0, 0, 0}, 40);
  driver.Step(1);
  EXPECT_EQ(Rig().ActiveVirtualCamera(), &second);
  first.SetEnabled(false);
  first.SetEnabled(true);
  driver.Step(1);
  EXPECT_EQ(Rig().ActiveVirtualCamera(), &first);
  first.Object().SetActive(false);
  first.Object().SetActive(true);
  second.priority = 6;
  driver.Step(1);
  EXPECT_EQ(Rig().ActiveVirtualCamera(), &second) << "priority outranks recency";
}

TEST_F(RigTest, ChangeBlendsOverTwoSecondsWithEaseInOut) {
  const VirtualCamera& from = Virtual("From", 1, {0, 0, 0}, {0, 0, 0}, 40);
  // Starts disabled so that the first step cuts to From; otherwise this camera would win at once
  // and no blend would follow.
  VirtualCamera& to = Virtual("To", 2, {10, 20, -30}, {0, 90, 0}, 80, false);
  driver.Step(1);
  ASSERT_TRUE(MainIsAt(from));
  to.SetEnabled(true);

  // The in-out sine, (1 - cos(pi t)) / 2, at a quarter, half and three quarters of the time.
  struct Case {
    int frames;
    float weight;
  };
  int stepped = 0;
  for (const Case c : {Case{1, 0.0002467f}, Case{25, 0.1464466f}, Case{50, 0.5f}, Case{75, 0.8535534f},
                       Case{99, 0.9997533f}}) {
    driver.Step(c.frames - stepped);
    stepped = c.frames;
    EXPECT_EQ(Rig().ActiveVirtualCamera(), &to);
    EXPECT_TRUE(Rig().IsBlending()) << c.frames;
    EXPECT_NEAR(Rig().BlendProgress(), c.frames * 0.02f / 2.0f, 1e-5f) << c.frames;
    EXPECT_TRUE(MainIsAt(glm::vec3(10, 20, -30) * c.weight, EulerToQuat({0, 90 * c.weight, 0}), 40 + 40 * c.weight))
        << c.frames << " frames";
  }
  driver.Step(1);
  EXPECT_FALSE(Rig().IsBlending()) << "done after 2 s";
  EXPECT_FLOAT_EQ(Rig().BlendProgress(), 1.0f);
  EXPECT_TRUE(MainIsAt(to));
}

// The pose is a mix of the fixed start of the blend and the target's present pose, not a step from
// the last frame. A target that jumps halfway therefore moves the camera from about 4.8 to 15 in x
// in a single frame.
TEST_F(RigTest, BlendFollowsTheMovingTarget) {
  Virtual("From", 1, {0, 0, 0}, {0, 0, 0}, 60);
  VirtualCamera& to = Virtual("To", 2, {10, 0, 0}, {0, 0, 0}, 60, false);
  driver.Step(1);
  to.SetEnabled(true);
  driver.Step(49);
  to.GetTransform().SetPosition({30, -8, 4});
  driver.Step(1);
  // Half way in time is half way in the curve, towards where the target is now.
  EXPECT_TRUE(MainIsAt({15, -4, 2}, glm::quat(1, 0, 0, 0), 60));
  driver.Step(50);
  EXPECT_TRUE(MainIsAt(to));
}

TEST_F(RigTest, ChangeDuringABlendStartsANewBlendFromWhereTheCameraIs) {
  Virtual("A", 1, {0, 0, 0}, {0, 0, 0}, 40);
  VirtualCamera& b = Virtual("B", 2, {10, 0, 0}, {0, 0, 0}, 60, false);
  VirtualCamera& c = Virtual("C", 3, {0, 10, 0}, {0, 0, 0}, 80, false);
  driver.Step(1);
  b.SetEnabled(true);
  driver.Step(25);
  // Copies taken at weight 0.146, so x is about 1.46 and the field of view about 42.9. The next
  // blend must start from these and not from the pose of A or B.
  const glm::vec3 at = main->GetTransform().Position();
  const float fov = main->fieldOfView;
  ASSERT_GT(at.x, 0.5f);
  ASSERT_LT(at.x, 9.5f);

  c.SetEnabled(true);
  // Visits frames 1, 50 and 99. At 50 the weight is 0.5, so the field of view is halfway from 42.9
  // to 80, about 61.5.
  for (int frames = 1; frames <= 99; frames += 49) {
    driver.Step(frames == 1 ? 1 : 49);
    const float w = engine::Evaluate(CameraRig::kBlendEase, frames * 0.02f / 2.0f);
    EXPECT_EQ(Rig().ActiveVirtualCamera(), &c);
    EXPECT_NEAR(Rig().BlendProgress(), frames * 0.02f / 2.0f, 1e-5f);
    EXPECT_TRUE(MainIsAt(glm::mix(at, glm::vec3(0, 10, 0), w), glm::quat(1, 0, 0, 0), fov + (80 - fov) * w))
        << frames << " frames into the new blend";
  }
  driver.Step(1);
  EXPECT_FALSE(Rig().IsBlending());
  EXPECT_TRUE(MainIsAt(c));
}

// Disabling, deactivating and destroying must have the same effect. A blend starts from where the
// main camera is, so it does not need the camera it leaves to exist any longer.
TEST(Rig, LosingTheTopCameraFallsBackToTheNext) {
  struct Case {
    const char* how;
    std::function<void(engine::Scene&, VirtualCamera&)> lose;
  };
  const Case cases[] = {
      {"disabled", [](engine::Scene&, VirtualCamera& v) { v.SetEnabled(false); }},
      {"object deactivated", [](engine::Scene&, VirtualCamera& v) { v.Object().SetActive(false); }},
      {"object destroyed", [](engine::Scene& s, VirtualCamera& v) { s.Destroy(v.Object()); }},
  };
  for (const Case& c : cases) {
    engine::Scene scene;
    platform::FrameDriver driver(scene, 0.02f);
    Camera& main = scene.CreateObject("Main").AddComponent<Camera>();
    main.isMain = true;
    VirtualCamera& low = scene.CreateObject("Low").AddComponent<VirtualCamera>();
    low.priority = 1;
    low.fieldOfView = 40;
    VirtualCamera& top = scene.CreateObject("Top").AddComponent<VirtualCamera>();
    top.priority = 2;
    top.GetTransform().SetPosition({4, 4, 4});
    driver.Step(1);
    CameraRig& rig = scene.System<CameraRig>();
    ASSERT_EQ(rig.ActiveVirtualCamera(), &top) << c.how;

    // In the destroyed case top must not be used after the step, so the checks below refer only to
    // low, main and the rig.
    c.lose(scene, top);
    driver.Step(1);
    EXPECT_EQ(rig.ActiveVirtualCamera(), &low) << c.how;
    EXPECT_TRUE(rig.IsBlending()) << c.how;
    driver.Step(99);
    EXPECT_FALSE(rig.IsBlending()) << c.how;
    EXPECT_TRUE(Near(main.GetTransform().Position(), glm::vec3(0.0f))) << c.how;
    EXPECT_FLOAT_EQ(main.fieldOfView, 40.0f) << c.how;
  }
}

TEST_F(RigTest, WithoutALiveVirtualCameraTheMainCameraIsLeftAlone) {
  main->GetTransform().SetEulerAngles({10, 20, 0});
  const glm::quat turned = main->GetTransform().Rotation();
  driver.Step(10);
  EXPECT_TRUE(MainIsAt({7, 7, 7}, turned, 50));

  VirtualCamera& only = Virtual("Only", 0, {1, 2, 3}, {0, 0, 0}, 30);
  driver.Step(1);
  ASSERT_TRUE(MainIsAt(only));
  only.SetEnabled(false);
  // Moved while disabled: the main camera must stay where it was left, and only the later blend
  // heads for the new place.
  only.GetTransform().SetPosition({-5, -5, -5});
  driver.Step(10);
  EXPECT_EQ(Rig().ActiveVirtualCamera(), nullptr);
  EXPECT_TRUE(MainIsAt({1, 2, 3}, glm::quat(1, 0, 0, 0), 30));

  // Coming back is a change like any other: it blends from where the camera was left.
  only.SetEnabled(true);
  // Half of the 100 frames from (1, 2, 3) to (-5, -5, -5) gives (-2, -1.5, -1). A spell without an
  // active virtual camera does not bring back the cut of the first pick.
  driver.Step(50);
  EXPECT_TRUE(Rig().IsBlending());
  EXPECT_TRUE(MainIsAt({-2, -1.5f, -1}, glm::quat(1, 0, 0, 0), 30));
}

/// Moves its object in the late phase; created after the virtual camera, so its late tick runs
/// after the camera's object would have had its own.
class LateMover : public engine::Component {
 public:
  glm::vec3 velocity{0.0f};

 protected:
  // Moving this late shows whether virtual cameras are placed after the late phase; placed
  // earlier, they would trail the object by one frame.
  void LateUpdate() override { GetTransform().SetPosition(GetTransform().Position() + velocity * DeltaTime()); }
};

TEST_F(RigTest, FollowKeepsTheWorldOffsetAndLookAtFacesTheTarget) {
  VirtualCamera& v = Virtual("Chase", 1, {0, 0, 0}, {0, 0, 0}, 60);
  engine::WorldObject& car = scene.CreateObject("Car");
  car.GetTransform().SetPosition({5, 0, 5});
  car.AddComponent<LateMover>().velocity = {10, 0, 0};
  v.follow = &car.GetTransform();
  v.lookAt = &car.GetTransform();
  v.followOffset = {0, 6, -8};

  for (int frame = 1; frame <= 3; ++frame) {
    driver.Step(1);
    // The car gains 10 * 0.02 = 0.2 in x per frame, and the camera must use the position from this
    // frame.
    const glm::vec3 target(5 + 0.2f * static_cast<float>(frame), 0, 5);
    EXPECT_TRUE(Near(car.GetTransform().Position(), target));
    EXPECT_TRUE(Near(v.Position(), target + glm::vec3(0, 6, -8))) << "frame " << frame;
    // From the offset (0, 6, -8) the target lies along (0, -6, 8), of length 10, hence (0, -0.6,
    // 0.8). It stays the same while both move together.
    EXPECT_TRUE(Near(v.GetTransform().Forward(), glm::vec3(0, -0.6f, 0.8f), 1e-5f)) << "frame " << frame;
    EXPECT_NEAR(v.GetTransform().Right().y, 0.0f, 1e-5f) << "no roll";
    EXPECT_TRUE(MainIsAt(v));
  }

  // Looking at a target without following it turns the camera where it stands.
  v.follow = nullptr;
  driver.Step(1);
  // The car has gone on to x = 5.8, while the camera stays where the third frame put it.
  EXPECT_TRUE(Near(v.Position(), glm::vec3(5.6f, 6, -3)));
  const glm::vec3 seen = glm::normalize(car.GetTransform().Position() - v.Position());
  EXPECT_TRUE(Near(v.GetTransform().Forward(), seen, 1e-5f));
}

// Straight down is parallel to the world's up axis, which then gives no heading. The camera's
// earlier heading of 30 degrees has to serve, so the top of the picture points along (0.5, 0,
// 0.87).
TEST_F(RigTest, LookingStraightDownKeepsAUsablePose) {
  VirtualCamera& v = Virtual("Top", 1, {0, 0, 0}, {0, 30, 0}, 60);
  engine::WorldObject& square = scene.CreateObject("Square");
  square.GetTransform().SetPosition({2, 0, 3});
  v.follow = v.lookAt = &square.GetTransform();
  v.followOffset = {0, 20, 0};
  driver.Step(1);
  const engine::Transform& t = v.GetTransform();
  EXPECT_TRUE(Near(t.Forward(), glm::vec3(0, -1, 0), 1e-5f));
  EXPECT_TRUE(Near(t.Up(), EulerToQuat({0, 30, 0}) * glm::vec3(0, 0, 1), 1e-5f)) << "keeps its heading";
  // This fixture sets no screen size, so the centre (270, 480) relies on the scene's default of
  // 540x960.
  EXPECT_TRUE(Near(main->WorldToScreenPoint({2, 0, 3}), {270, 480, 20}));
}

// The cameras hold plain pointers to the car's transform, which would dangle once the car is gone.
// The step after Destroy must clear them, in a disabled camera too, and the active one then keeps
// its last pose, (3, 0, 0) + (0, 0, -4).
TEST_F(RigTest, RemovedTargetsAreLetGo) {
  VirtualCamera& v = Virtual("Chase", 1, {0, 0, 0}, {0, 0, 0}, 60);
  engine::WorldObject& car = scene.CreateObject("Car");
  car.GetTransform().SetPosition({3, 0, 0});
  v.follow = v.lookAt = &car.GetTransform();
  v.followOffset = {0, 0, -4};
  VirtualCamera& parked = Virtual("Parked", 0, {0, 0, 0}, {0, 0, 0}, 60, false);
  parked.follow = &car.GetTransform();
  driver.Step(1);
  scene.Destroy(car);
  driver.Step(1);
  EXPECT_EQ(v.follow, nullptr);
  EXPECT_EQ(v.lookAt, nullptr);
  EXPECT_EQ(parked.follow, nullptr) << "a disabled camera's targets are let go too";
  driver.Step(1);
  EXPECT_TRUE(MainIsAt({3, 0, -4}, glm::quat(1, 0, 0, 0), 60));
}

TEST(CameraScene, LoadsCamerasFromSceneData) {
  // The component types have to be registered before the loader meets their names in the text.
  engine::RegisterCameraComponents();
  engine::Scene scene;
  scene.GetScreen() = {540, 960};
  engine::SceneLoader::LoadText(scene, R"({"objects": [
    {"name": "Main", "components": [{"type": "Camera", "isMain": true, "fieldOfView": 50,
                                     "nearClip": 0.5, "farClip": 300}]},
    {"name": "Map", "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 12}]},
    {"name": "Monument", "position": [4, 0, 4]},
    {"name": "Overview", "components": [{"type": "VirtualCamera", "priority": 3, "fieldOfView": 35,
                                         "follow": "/Monument", "lookAt": "/Monument",
                                         "followOffset": [0, 18, -16]}]}
  ]})",
                                "cameras.json");
  platform::FrameDriver driver(scene, 0.02f);
  driver.Step(1);
  Camera* main = Camera::Main(scene);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(&main->Object(), scene.Find("Main"));
  EXPECT_FLOAT_EQ(main->nearClip, 0.5f);
  EXPECT_FLOAT_EQ(main->farClip, 300.0f);
  // The data gives Main 50, but the virtual camera's 35 takes over in the first step. The clip
  // planes keep their loaded values.
  EXPECT_FLOAT_EQ(main->fieldOfView, 35.0f);
  EXPECT_TRUE(Near(main->GetTransform().Position(), {4, 18, -12}));
  // The camera looks straight at the monument, so its depth equals its distance, sqrt(580) or
  // about 24.1.
  EXPECT_TRUE(Near(main->WorldToScreenPoint({4, 0, 4}), {270, 480, std::sqrt(18.0f * 18 + 16 * 16)}));
  const Camera* map = scene.Find("Map")->GetComponent<Camera>();
  EXPECT_TRUE(map->orthographic);
  EXPECT_FLOAT_EQ(map->orthographicSize, 12.0f);
}

}  // namespace
