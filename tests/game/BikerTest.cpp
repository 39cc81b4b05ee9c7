/*
 * Follows a biker along one edge of a small town and checks when it throws a newspaper, what a
 * throw earns and how the paper, hand, wheels and gear move. The town's record of earnings is used
 * to count throws: the tests run until one or two have been earned, then read the paper's position
 * and scale at set times. Switching a house's collider off and on makes the biker's ray lose it
 * and meet it anew, which brings on another throw. One test goes round the shared setup to check
 * that scene data without a layer is refused.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/DataError.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneLoader.h"
#include "game/monument/CentralObject.h"
#include "game/units/Biker.h"
#include "UnitFixture.h"

namespace {

using testing_town::UnitFixture;

/// Degrees between two rotations.
float AngleBetween(const glm::quat& a, const glm::quat& b) {
  // The dot product is the cosine of half the angle. Its absolute value is used because a
  // quaternion and its negative are the same rotation, and it is capped at 1 since rounding above
  // that would make acos return NaN.
  return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
}

/// A biker at unit level 1 (income 4) on the bottom edge, riding towards +x with the houses of
/// Lot1 (x in [-1.5, 1.5]) and Lot2 (x in [3.5, 6.5]) on its left; Lot0 is unbought.
struct BikeTown {
  BikeTown() { town.Place(biker, 1, {-7.0f, 0.0f, -10.0f}); }
  float X() const { return biker.GetTransform().Position().x; }
  bool WaitForThrows(std::size_t n) {
    // Waits until n earnings have been recorded in all, counting earlier ones, and gives up after
    // 20 s. Tests assert on the result so that they do not go on without a throw.
    return town.RunUntil([&] { return town.Earnings().size() >= n; }, 20.0);
  }
  float PaperScale() const { return paper.LocalScale().x; }
  float PaperFromHand() const { return glm::distance(paper.Position(), hand.Position()); }

  // The town comes first because the members below are references to objects inside it.
  UnitFixture town{{testing_town::kBiker}};
  game::Biker& biker = town.Get<game::Biker>("Biker");
  engine::Transform& paper = town.Object("Newspaper").GetTransform();
  engine::Transform& hand = town.Object("Biker/Body/Hand").GetTransform();
  engine::BoxCollider& lot1House = town.Get<engine::BoxCollider>("Lots/Lot1/House");
};

TEST(Biker, ThrowsOncePerHouseTheRayMeets) {
  struct Case {
    const char* name;
    std::function<void(BikeTown&)> setUp;
    std::function<void(BikeTown&)> afterFirstThrow;
    std::vector<double> earned;  // P(4 x h) at 25 %: 5 at Lot1, 10 at Lot2 (upgraded)
  };
  const std::vector<Case> cases = {
      {"many steps on one house, a gap, the next house", nullptr, nullptr, {5, 10}},
      {"house A straight into house B", [](BikeTown& t) { t.lot1House.size.x = 8.0f; }, nullptr, {5, 10}},
      {"leaving a house to nothing and coming back", nullptr,
       [](BikeTown& t) {
         // The ride goes on for five frames while the house stays in the ray's path, without a
         // second throw. Three frames with the collider off make the ray lose it, so once back it
         // counts as a new house and earns 5 again.
         t.town.Step(5);
         t.lot1House.SetEnabled(false);
         t.town.Step(3);
         t.lot1House.SetEnabled(true);
       },
       {5, 5, 10}},
      {"a collider on the house layer outside every lot",
       [](BikeTown& t) { t.town.AddCollider("Stray", "Untagged", testing_town::kHouseLayer, {-4, 0, -6}, {1, 2, 2}); },
       nullptr, {5, 10}},
      {"the biker's own trigger on the house layer",
       [](BikeTown& t) { t.biker.Object().SetLayer(testing_town::kHouseLayer); }, nullptr, {5, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BikeTown t;
    // With 25 % added, the income of 4 becomes 5 at Lot1 and twice that, 10, at the upgraded Lot2.
    game::CentralObject::SetPercent(t.town.scene, 25);
    if (c.setUp) c.setUp(t);
    ASSERT_TRUE(t.WaitForThrows(1));
    if (c.afterFirstThrow) c.afterFirstThrow(t);
    // Rides on past the end of Lot2 at 6.5, so that both houses have been met, and any throw too
    // many would show in the count.
    t.town.RunUntil([&] { return t.X() > 7.0f; }, 20.0);
    ASSERT_EQ(t.town.Earnings().size(), c.earned.size());
    for (std::size_t i = 0; i < c.earned.size(); ++i) EXPECT_NEAR(t.town.Earnings()[i], c.earned[i], 1e-6) << i;
  }
}

TEST(Biker, TheNewspaperArcsFromTheHandToThePorchAndVanishes) {
  BikeTown t;
  const float handX = t.hand.LocalPosition().x;
  ASSERT_TRUE(t.WaitForThrows(1));
  EXPECT_EQ(t.PaperScale(), 0.0f);
  EXPECT_LT(t.PaperFromHand(), 0.05f) << "starts at the hand (the biker has ridden on one frame)";
  EXPECT_TRUE(t.town.Object("Newspaper/FX").ActiveSelf());

  // The extremes are gathered frame by frame, because neither the top of the arc nor the farthest
  // reach of the hand can be seen once the paper has landed.
  float highest = t.paper.Position().y;
  float handReach = handX;
  t.town.RunUntil(
      [&] {
        highest = std::max(highest, t.paper.Position().y);
        handReach = std::min(handReach, t.hand.LocalPosition().x);
        // Returning false keeps the run going for the full 0.76 s, just past the landing at 0.7 s;
        // the condition serves to take samples.
        return false;
      },
      0.76);
  const glm::vec3 porch = t.town.Position("Lots/Lot1/Porch");
  EXPECT_LT(glm::distance(t.paper.Position(), porch), 1e-3f) << "landed at 0.7 s";
  EXPECT_GT(highest, 1.5f) << "over an arc raised above hand (1) and porch (0.5)";
  EXPECT_NEAR(t.PaperScale(), 2.3f, 1e-4f);
  EXPECT_NEAR(handReach, handX - 0.5f, 1e-3f) << "the hand swung out";
  EXPECT_NEAR(t.hand.LocalPosition().x, handX, 1e-4f) << "and back";

  t.town.RunFor(0.3);
  EXPECT_NEAR(t.PaperScale(), 2.3f, 1e-4f) << "rests at the porch until 1.2 s";
  EXPECT_LT(glm::distance(t.paper.Position(), porch), 1e-3f);
  // Brings the time since the throw to 0.76 + 0.3 + 0.42 = 1.48 s, past the end of the shrinking
  // at 1.4 s.
  t.town.RunFor(0.42);
  EXPECT_NEAR(t.PaperScale(), 0.0f, 1e-5f) << "gone by 1.4 s";
}

TEST(Biker, AThrowWhileThePaperFliesStartsAgainFromTheHand) {
  BikeTown t;
  ASSERT_TRUE(t.WaitForThrows(1));
  // Seven frames leave the paper in mid-flight. The house is then switched off for two frames, so
  // that the same house sets off the second throw.
  t.town.Step(7);
  t.lot1House.SetEnabled(false);
  t.town.Step(2);
  t.lot1House.SetEnabled(true);
  ASSERT_TRUE(t.WaitForThrows(2));
  EXPECT_EQ(t.PaperScale(), 0.0f);
  EXPECT_LT(t.PaperFromHand(), 0.05f);

  // The first throw's shrink would have begun 1.2 s after it, about 1.0 s after this one.
  t.town.RunFor(1.15);
  // 1.15 s lies between the two shrinks: the old one would have begun by now and made the paper
  // smaller, while the new one is not due until 1.2 s.
  EXPECT_NEAR(t.PaperScale(), 2.3f, 1e-4f) << "only the new throw's tweens run";
  EXPECT_LT(glm::distance(t.paper.Position(), t.town.Position("Lots/Lot1/Porch")), 1e-3f);
}

TEST(Biker, ALotWithoutAPorchTakesThePaperAtItsOrigin) {
  BikeTown t;
  // Without a porch point the paper flies to the lot's own position, and lands there after the
  // same 0.7 s.
  t.town.Lot(1).porchPoint = nullptr;
  ASSERT_TRUE(t.WaitForThrows(1));
  t.town.RunFor(0.76);
  EXPECT_LT(glm::distance(t.paper.Position(), t.town.Position("Lots/Lot1")), 1e-3f);
}

TEST(Biker, TheSceneMustSayWhichLayersTheRayTests) {
  nlohmann::json units = nlohmann::json::parse(testing_town::kBiker);
  // Takes the layer out of the biker's last component and leaves the rest of the data as the other
  // tests use it.
  units[0]["components"].back().erase("layer");
  const std::string scene = R"({"objects": [{"name": "Path", "components": [{"type": "SplinePath"}]}, )" +
                            units[0].dump() + ", " + units[1].dump() + "]}";
  // Registers the types here because this test loads its scene without the fixture.
  testing_town::RegisterTownComponents();
  engine::Scene s;
  try {
    engine::SceneLoader::LoadText(s, scene, "biker.json");
    ADD_FAILURE() << "loaded without a layer mask";
  } catch (const engine::DataError& e) {
    // Catches the error by hand, since its text must name the component and the field at fault.
    EXPECT_NE(std::string(e.what()).find("Biker.layer"), std::string::npos) << e.what();
  }
}

TEST(Biker, WheelsAndGearTurnEachFrameByTheFollowSpeed) {
  for (const bool boosted : {false, true}) {
    SCOPED_TRACE(boosted ? "boosted" : "normal speed");
    BikeTown t;
    if (boosted) t.town.HoldBoost();
    // One frame is run before the rotations are noted, so that the boost, where held, can take
    // effect before measuring starts.
    t.town.Step();
    const float speed = boosted ? 1.2f * 4.17f : 1.2f;
    const engine::Transform& gear = t.town.Object("Biker/Body/Gear").GetTransform();
    const engine::Transform& wheel = t.town.Object("Biker/Body/FrontWheel").GetTransform();
    const glm::quat gear0 = gear.LocalRotation();
    const glm::quat wheel0 = wheel.LocalRotation();
    t.town.Step(10);
    // Ten frames turn the gear by 10 x speed degrees about its own x axis, which is 12 at normal
    // speed and about 50 when boosted. The wheel turns half as far, about its own z axis.
    EXPECT_LT(AngleBetween(gear.LocalRotation(), gear0 * engine::EulerToQuat({-10 * speed, 0, 0})), 0.01f);
    EXPECT_LT(AngleBetween(wheel.LocalRotation(), wheel0 * engine::EulerToQuat({0, 0, -5 * speed})), 0.01f);
  }
}

}  // namespace
