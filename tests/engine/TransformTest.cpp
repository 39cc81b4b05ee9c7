/*
 * Pins down the conventions of rotations and transforms: the order and range of Euler angles, how
 * world values follow from a chain of parents, and how objects are re-parented, ordered and found
 * by path. The Euler tests mostly convert angles to quaternions and back, while the fixture tests
 * start from a parent that is moved, turned and scaled, with one child beneath it. Expected values
 * are worked out by hand or, for the kept world values, rebuilt from the local values by a
 * separate walk up the chain. Vectors are compared within a tolerance, since turns leave small
 * rounding errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"

namespace {

using engine::EulerToQuat;
using engine::QuatToEuler;

::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  // Measures the length of the difference, not each component, and returns a result object so that
  // a failing EXPECT_TRUE prints both vectors.
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Quarter turns map axes onto axes, so a wrong order lands on a different axis. With {90, 90, 0},
// pitch first takes up (0, 1, 0) to (0, 0, 1) and yaw then takes that to (1, 0, 0); yaw first
// would leave up alone, and the result would be (0, 0, 1).
TEST(Euler, DegreesTurnAboutZThenXThenY) {
  struct Case {
    glm::vec3 euler;
    glm::vec3 in, out;
  };
  const Case cases[] = {
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // +90 yaw turns forward to the right
      {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // +90 pitch turns forward down
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // +90 roll turns right to up
      {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},   // x before y
      {{90, 0, 90}, {0, 1, 0}, {-1, 0, 0}},  // z before x
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(EulerToQuat(c.euler) * c.in, c.out)) << c.euler.x << ", " << c.euler.y << ", " << c.euler.z;
  }
}

TEST(Euler, AnglesReadBackInZeroTo360) {
  // The pitches stay between -90 and 90 degrees, where the three angles of a rotation can be read
  // back as they were given.
  const glm::vec3 cases[] = {{0, 0, 0}, {30, 45, 60}, {10, 350, 5}, {-30, -45, -60}, {80, 200, 300}, {0, 180, 0}};
  for (const glm::vec3& e : cases) {
    const glm::vec3 back = QuatToEuler(EulerToQuat(e));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
      // Brings the input into the same range as the result: -30 becomes 330, while 30 becomes 390
      // and then 30 again.
      const float wrapped = std::fmod(e[i] + 360.0f, 360.0f);
      // The remainder treats the ends of the range as neighbours, so 359.9999 read back for 0
      // counts as 0.0001 off, not as nearly 360.
      EXPECT_NEAR(std::remainder(back[i] - wrapped, 360.0f), 0.0f, 1e-3f) << e.x << ", " << e.y << ", " << e.z;
    }
  }
  // Outside the pitch range the angles change, but the rotation does not.
  const glm::quat q = EulerToQuat({100, 20, 30});
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1, and
  // its absolute value is what must be near 1.
  EXPECT_NEAR(std::abs(glm::dot(EulerToQuat(QuatToEuler(q)), q)), 1.0f, 1e-5f);
}

TEST(Euler, LookAtPointsForwardAtTheTargetWithUpKeptUp) {
  engine::Scene scene;
  engine::Transform& t = scene.CreateObject("Eye").GetTransform();
  t.SetPosition({1, 1, 1});
  t.LookAt({4, 1, 1});
  EXPECT_TRUE(Near(t.Forward(), {1, 0, 0}));
  EXPECT_TRUE(Near(t.Up(), {0, 1, 0}));
  EXPECT_TRUE(Near(t.EulerAngles(), {0, 90, 0}, 1e-3f));
  // The target is one unit down and one ahead of (1, 1, 1), so the object pitches down by 45
  // degrees while its right axis stays level.
  t.LookAt({1, 0, 2});
  EXPECT_TRUE(Near(t.Forward(), glm::normalize(glm::vec3(0, -1, 1))));
  EXPECT_NEAR(t.Right().y, 0.0f, 1e-6f) << "no roll";
}

// A child one unit along its parent's x axis, under a parent that is moved, yawed by 90 degrees
// and doubled in size. The members are declared in the order they depend on each other: the scene
// makes the parent, and the child is created beneath the parent.
class Hierarchy : public ::testing::Test {
 protected:
  Hierarchy()
      : parent(scene.CreateObject("Parent").GetTransform()),
        child(scene.CreateObject("Child", &parent.Object()).GetTransform()) {
    parent.SetLocalPosition({1, 2, 3});
    parent.SetLocalEulerAngles({0, 90, 0});
    parent.SetLocalScale(glm::vec3(2.0f));
    child.SetLocalPosition({1, 0, 0});
    child.SetLocalEulerAngles({0, 90, 0});
  }
  engine::Scene scene;
  engine::Transform& parent;
  engine::Transform& child;
};

TEST_F(Hierarchy, WorldValuesComeFromTheParentChain) {
  EXPECT_TRUE(Near(child.Position(), {1, 2, 1}));  // (1,0,0) scaled by 2, turned to -z
  EXPECT_TRUE(Near(child.Forward(), {0, 0, -1}));  // two quarter turns
  EXPECT_TRUE(Near(child.LossyScale(), glm::vec3(2.0f)));
  EXPECT_TRUE(Near(child.EulerAngles(), {0, 180, 0}, 1e-3f));
  EXPECT_TRUE(Near(parent.InverseTransformPoint(child.Position()), child.LocalPosition()));

  // The target lies (0, 0, 2) from the parent. Undoing the parent's yaw turns that to (-2, 0, 0),
  // and undoing its scale of 2 gives (-1, 0, 0).
  child.SetPosition({1, 2, 5});
  EXPECT_TRUE(Near(child.LocalPosition(), {-1, 0, 0}));
  // To face straight ahead in the world, the child must cancel the parent's yaw of 90, so its
  // local yaw is -90, read back as 270.
  child.SetRotation(EulerToQuat({0, 0, 0}));
  EXPECT_TRUE(Near(child.LocalEulerAngles(), {0, 270, 0}, 1e-3f));
}

TEST_F(Hierarchy, SetParentKeepsWorldOrLocalValues) {
  engine::Transform& other = scene.CreateObject("Other").GetTransform();
  other.SetLocalPosition({-4, 0, 0});

  const glm::vec3 world = child.Position();
  const glm::vec3 forward = child.Forward();
  // Keeping world values means rewriting the local ones: under a parent at (-4, 0, 0) with no turn
  // or scale, the world position (1, 2, 1) becomes the local (5, 2, 1).
  child.SetParent(&other, true);
  EXPECT_TRUE(Near(child.Position(), world));
  EXPECT_TRUE(Near(child.Forward(), forward));
  EXPECT_TRUE(Near(child.LossyScale(), glm::vec3(2.0f)));

  const glm::vec3 local = child.LocalPosition();
  // Here the local values stay, so the same (5, 2, 1) is scaled, turned and moved by the new
  // parent and ends elsewhere, at (3, 6, -7).
  child.SetParent(&parent, false);
  EXPECT_TRUE(Near(child.LocalPosition(), local));
  EXPECT_FALSE(Near(child.Position(), world));

  child.SetParent(nullptr, true);
  EXPECT_EQ(child.Parent(), nullptr);
  EXPECT_EQ(parent.ChildCount(), 0u);
}

TEST_F(Hierarchy, KeptWorldValuesFollowEveryChangeUpTheChain) {
  engine::Transform& grandchild = scene.CreateObject("Grandchild", &child.Object()).GetTransform();
  grandchild.SetLocalPosition({0, 0, 1});
  engine::Transform& other = scene.CreateObject("Other").GetTransform();
  other.SetLocalPosition({0, 10, 0});
  // Each change is made after the world values were read (and kept), and each must reach the
  // grandchild as a fresh walk of the chain would see it.
  const std::function<void()> changes[] = {
      [&] { parent.SetLocalPosition({5, 0, 0}); },
      [&] { parent.SetLocalEulerAngles({0, 45, 0}); },
      [&] { parent.SetLocalRotation(EulerToQuat({10, 0, 0})); },
      [&] { parent.SetLocalScale(glm::vec3(3.0f)); },
      [&] { child.SetPosition({0, 1, 0}); },
      [&] { child.SetRotation(EulerToQuat({0, 0, 30})); },
      [&] { child.SetParent(&other, false); },
      [&] { other.SetLocalPosition({0, -10, 0}); },
      [&] { child.SetParent(nullptr, false); },
      [&] { child.SetLocalScale(glm::vec3(0.5f)); },
  };
  // The changes build on each other, so their order matters: the parent is changed while the child
  // still hangs from it, and the other object is moved only after the child has joined it.
  // Otherwise the grandchild would have nothing to follow.
  for (const auto& change : changes) {
    // The stamp stands for the whole chain's pose: it stays the same across reads and differs
    // after a change at the object or above it.
    const std::uint64_t stamp = grandchild.PoseStamp();
    (void)grandchild.Position();
    (void)grandchild.Rotation();
    (void)grandchild.LocalToWorld();
    EXPECT_EQ(grandchild.PoseStamp(), stamp) << "reading changes nothing";
    change();
    EXPECT_NE(grandchild.PoseStamp(), stamp);
    glm::mat4 walked(1.0f);
    glm::quat turned(1.0f, 0.0f, 0.0f, 0.0f);
    // Goes from the grandchild up to the root and multiplies each local matrix on the left, so the
    // root's is applied last.
    for (const engine::Transform* t = &grandchild; t != nullptr; t = t->Parent()) {
      walked = glm::translate(glm::mat4(1.0f), t->LocalPosition()) * glm::mat4_cast(t->LocalRotation()) *
               glm::scale(glm::mat4(1.0f), t->LocalScale()) * walked;
      // Rotation is gathered apart from the matrix, whose columns also carry the scale and would
      // not give unit directions.
      turned = t->LocalRotation() * turned;
    }
    EXPECT_TRUE(Near(grandchild.Position(), glm::vec3(walked[3])));
    EXPECT_TRUE(Near(grandchild.Forward(), turned * glm::vec3(0, 0, 1)));
    EXPECT_TRUE(Near(grandchild.TransformPoint({1, 1, 1}), glm::vec3(walked * glm::vec4(1, 1, 1, 1)), 1e-4f));
  }
}

// An object may be neither its own parent nor the child of its descendant. Both calls leave the
// tree as it was; with a loop in it, a walk up the parents would never end.
TEST_F(Hierarchy, SetParentRefusesToMakeACycle) {
  child.SetParent(&child);
  parent.SetParent(&child);
  EXPECT_EQ(child.Parent(), &parent);
  EXPECT_EQ(parent.Parent(), nullptr);
}

TEST_F(Hierarchy, ChildrenKeepTheirSiblingOrder) {
  engine::Transform& second = scene.CreateObject("Second", &parent.Object()).GetTransform();
  engine::Transform& third = scene.CreateObject("Third", &parent.Object()).GetTransform();
  EXPECT_EQ(parent.Child(0), &child);
  EXPECT_EQ(third.SiblingIndex(), 2);

  third.SetSiblingIndex(0);
  EXPECT_EQ(parent.Children(), (std::vector<engine::Transform*>{&third, &child, &second}));
  third.SetAsLastSibling();
  EXPECT_EQ(parent.Children(), (std::vector<engine::Transform*>{&child, &second, &third}));
  // Leaving and rejoining puts the child at the end of the list, as its former place is not
  // remembered.
  second.SetParent(nullptr);
  second.SetParent(&parent);
  EXPECT_EQ(parent.Children(), (std::vector<engine::Transform*>{&child, &third, &second}));
}

// From the scene a path starts at a root, with or without a leading slash; from a transform it
// starts at that transform's children, and \"..\" goes up one level. Each level must be named:
// \"Parent/Leaf\" skips the child between and finds nothing.
TEST_F(Hierarchy, FindWalksAPathOfNames) {
  engine::WorldObject& leaf = scene.CreateObject("Leaf", &child.Object());
  EXPECT_EQ(scene.Find("Parent/Child/Leaf"), &leaf);
  EXPECT_EQ(scene.Find("/Parent/Child"), &child.Object());
  EXPECT_EQ(parent.Find("Child/Leaf"), &leaf.GetTransform());
  EXPECT_EQ(leaf.GetTransform().Find("../.."), &parent);
  EXPECT_EQ(scene.Find("Parent/Leaf"), nullptr);
  EXPECT_EQ(scene.Find("Child"), nullptr) << "paths start at a root";
  EXPECT_EQ(leaf.Path(), "Parent/Child/Leaf");
}

}  // namespace
