#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <glm/glm.hpp>

#include "engine/core/Scene.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace {

using engine::ForceMode2D;
using engine::Rigidbody2D;
using engine::Scene;

::testing::AssertionResult Near(const glm::vec2& actual, const glm::vec2& expected, float tolerance = 1e-5f) {
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", "
                                       << expected.y << ")";
}

class Rigidbody2DTest : public ::testing::Test {
 protected:
  Rigidbody2DTest() : object(scene.CreateObject("Body")), rb(object.AddComponent<Rigidbody2D>()) { scene.Begin(); }

  void Place(glm::vec2 position, float degrees) {
    object.GetTransform().SetPosition({position, 4.0f});
    object.GetTransform().SetEulerAngles({0, 0, degrees});
  }

  Scene scene;
  engine::WorldObject& object;
  Rigidbody2D& rb;
};

TEST_F(Rigidbody2DTest, ClosestPointOnCirclesAndBoxesOfAMovedTurnedBody) {
  Place({10, 0}, 90);          // local +x is world +y
  rb.AddCircle({2, 0}, 1);     // centred at world (10, 2)
  rb.AddBox({-2, 0}, {2, 4});  // world x 8..12, y -3..-1
  struct Case {
    glm::vec2 point, closest;
  };
  const Case cases[] = {
      {{10, 6}, {10, 3}},      // above the circle
      {{13, 2}, {11, 2}},      // to the circle's side
      {{10.3f, 2.2f}, {10.3f, 2.2f}},  // inside the circle: the point itself
      {{10, -10}, {10, -3}},   // below the box
      {{20, -20}, {12, -3}},   // off the box's corner
      {{9, -2}, {9, -2}},      // inside the box
      {{10, -0.2f}, {10, -1}}, // between the two, nearer the box
      {{10, 0.8f}, {10, 1}},   // between the two, nearer the circle
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(rb.ClosestPoint(c.point), c.closest, 1e-4f)) << c.point.x << ", " << c.point.y;
  }
}

TEST_F(Rigidbody2DTest, WithoutCollidersTheClosestPointIsThePosition) {
  Place({3, -2}, 0);
  EXPECT_EQ(rb.ClosestPoint({100, 100}), glm::vec2(3, -2));
  EXPECT_EQ(rb.Inertia(), 0.0f);
}

TEST_F(Rigidbody2DTest, MassSpreadsOverTheCollidersArea) {
  rb.SetMass(3);
  rb.AddBox({0, 0}, {2, 4});
  EXPECT_NEAR(rb.Inertia(), 3 * (4 + 16) / 12.0f, 1e-5f);

  Scene other;
  auto& pair = other.CreateObject("Pair").AddComponent<Rigidbody2D>();
  pair.SetMass(2);
  pair.AddCircle({-1, 0}, 0.5f);
  pair.AddCircle({3, 0}, 0.5f);
  EXPECT_TRUE(Near(pair.WorldCenterOfMass(), {1, 0}));
  EXPECT_NEAR(pair.Inertia(), 2 * (0.5f * 0.25f + 4), 1e-5f);  // each half: own inertia plus 2 units of arm

  rb.SetMass(0);
  EXPECT_EQ(rb.Mass(), Rigidbody2D::kMinMass);
}

TEST_F(Rigidbody2DTest, AnImpulseChangesTheVelocitiesAtOnceWithTorqueFromTheLeverArm) {
  rb.SetMass(2);
  rb.AddCircle({0, 0}, 1);  // inertia 0.5 * 2 * 1 = 1
  Place({5, 5}, 0);

  rb.AddForceAtPosition({4, 0}, {5, 5}, ForceMode2D::Impulse);
  EXPECT_TRUE(Near(rb.Velocity(), {2, 0}));
  EXPECT_EQ(rb.AngularVelocity(), 0.0f);

  // Pushing +x half a unit below the centre turns +x towards +y.
  rb.AddForceAtPosition({4, 0}, {5, 4.5f}, ForceMode2D::Impulse);
  EXPECT_TRUE(Near(rb.Velocity(), {4, 0}));
  EXPECT_NEAR(rb.AngularVelocity(), glm::degrees(2.0f), 1e-3f);
  EXPECT_EQ(rb.PendingForce(), glm::vec2(0, 0));
}

TEST_F(Rigidbody2DTest, ForcesGatherAndActOverTheNextStepOnly) {
  rb.SetMass(2);
  rb.AddCircle({0, 0}, 1);
  rb.AddForceAtPosition({4, 0}, {0, -0.5f});
  rb.AddForce({0, 6});
  EXPECT_TRUE(Near(rb.PendingForce(), {4, 6}));
  EXPECT_NEAR(rb.PendingTorque(), 2.0f, 1e-6f);
  EXPECT_EQ(rb.Velocity(), glm::vec2(0, 0));

  const float dt = Scene::kFixedStep;
  scene.Step(dt);
  EXPECT_TRUE(Near(rb.Velocity(), glm::vec2(2, 3) * dt));
  EXPECT_NEAR(rb.AngularVelocity(), glm::degrees(2.0f * dt), 1e-4f);
  EXPECT_EQ(rb.PendingForce(), glm::vec2(0, 0));
  EXPECT_EQ(rb.PendingTorque(), 0.0f);

  scene.Step(dt);  // the force is spent: the velocity holds
  EXPECT_TRUE(Near(rb.Velocity(), glm::vec2(2, 3) * dt));
}

TEST_F(Rigidbody2DTest, EachStepMovesTheBodyAndTurnsItAboutItsCentreOfMass) {
  rb.AddCircle({2, 0}, 1);  // centre of mass two units right of the origin
  rb.SetVelocity({1, 0});
  rb.SetAngularVelocity(90.0f / Scene::kFixedStep);  // a quarter turn per step

  scene.Step(Scene::kFixedStep);
  const float moved = Scene::kFixedStep;
  EXPECT_TRUE(Near(rb.WorldCenterOfMass(), {2 + moved, 0}, 1e-4f));
  EXPECT_TRUE(Near(rb.Position(), {2 + moved, -2}, 1e-4f));
  EXPECT_NEAR(rb.Rotation(), 90.0f, 1e-3f);
  EXPECT_EQ(object.GetTransform().Position().z, 0.0f);
}

}  // namespace
