/*
 * Walks a postman into a lot's post box and checks the stop that follows: it halts, turns its
 * model, plays the put-mail clip and is paid when the clip calls KeepMoving. PostTown places it
 * just before a box and waits for the two moments the tests build on, the start of a stop and a
 * new earning. Tests that check an amount first set the central object's percentage to 25, because
 * the payment depends on it.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/path/PathFollower.h"
#include "engine/scene/ComponentRegistry.h"
#include "game/monument/CentralObject.h"
#include "game/units/Postman.h"
#include "UnitFixture.h"

namespace {

using testing_town::UnitFixture;

/// A postman at unit level 1 (income 2), walking the bottom edge towards the lots' post boxes
/// (Lot1's at x = 1, Lot2's at x = 6), with the real "Postman" animator.
struct PostTown {
  /// Puts the postman 1.5 units before the post box of lot `lot`.
  void PlaceBefore(int lot) {
    // The box's position is looked up, not repeated here. For Lot1 at x = 1 the postman starts at
    // x = -0.5, far enough away that the stop has not begun yet.
    const float boxX = town.Position("Lots/Lot" + std::to_string(lot) + "/PostBox").x;
    town.Place(postman, 1, {boxX - 1.5f, 0.0f, -10.0f});
  }
  bool WalkToBox() {
    return town.RunUntil([&] { return postman.IsPuttingMail(); }, 10.0);
  }
  bool WaitForEarning() {
    // Compares with the count on entry, so it waits for a new earning even if there were some
    // before.
    const std::size_t before = town.Earnings().size();
    return town.RunUntil([&] { return town.Earnings().size() > before; }, 5.0);
  }
  /// The angle in degrees between the model's local rotation and the Euler angles `euler`.
  float ModelOffFrom(const glm::vec3& euler) const {
    // A quaternion and its negative describe the same rotation, so the sign of the dot product is
    // dropped.
    const float d = std::abs(glm::dot(model.LocalRotation(), engine::EulerToQuat(euler)));
    // Rounding can lift the value slightly above 1, where acos would return NaN. A dot product of
    // 0.7071 gives 2 x 45 = 90 degrees.
    return glm::degrees(2.0f * std::acos(std::min(1.0f, d)));
  }

  // Must stay the first member, because the references below are initialised from it.
  UnitFixture town{{testing_town::kPostman}};
  game::Postman& postman = town.Get<game::Postman>("Postman");
  engine::PathFollower& follower = town.Get<engine::PathFollower>("Postman");
  engine::Animator& animator = town.Get<engine::Animator>("Postman/Body");
  const engine::Transform& model = town.Object("Postman/Body/Model").GetTransform();
};

TEST(Postman, EarnsForTheBoxsLotWhenThePutMailClipEnds) {
  struct Case {
    int lot;
    double earned;  // P(2 x h) at 25 %, h = 2 above level 1
  };
  // At income 2 and 25 percent, lot 1 pays 2 x 1 x 1.25 = 2.5 and lot 2, being above level 1, pays
  // 2 x 2 x 1.25 = 5.
  for (const Case& c : {Case{1, 2.5}, Case{2, 5.0}}) {
    SCOPED_TRACE("lot " + std::to_string(c.lot));
    PostTown t;
    game::CentralObject::SetPercent(t.town.scene, 25);
    t.PlaceBefore(c.lot);
    ASSERT_TRUE(t.WalkToBox());
    const double stoppedAt = t.town.scene.Time();
    EXPECT_EQ(t.postman.ServedSegment(), &t.town.Lot(c.lot));
    EXPECT_EQ(t.animator.CurrentState(), "PutMail");
    EXPECT_TRUE(t.town.Earnings().empty()) << "nothing before the clip's end";

    ASSERT_TRUE(t.WaitForEarning());
    // The tolerance covers a whole frame of 0.02 s, since the end of the clip is only noticed on a
    // frame.
    EXPECT_NEAR(t.town.scene.Time() - stoppedAt, 1.2, 0.03) << "the put-mail clip's length";
    ASSERT_EQ(t.town.Earnings().size(), 1u);
    EXPECT_NEAR(t.town.Earnings()[0], c.earned, 1e-6);
    EXPECT_FALSE(t.postman.IsPuttingMail());
    EXPECT_EQ(t.animator.CurrentState(), "Walk");
  }
}

TEST(Postman, StandsTurnedToTheBoxIgnoringTheBoostThenResumesAtItsEarlierSpeed) {
  PostTown t;
  t.PlaceBefore(1);
  // One frame of walking, so that the meter has a value to compare with during the stop.
  t.town.Step();
  const float walkingMps = t.postman.GetMPS();
  ASSERT_GT(walkingMps, 0.0f);
  ASSERT_TRUE(t.WalkToBox());
  const glm::vec3 stop = t.postman.GetTransform().Position();

  t.town.HoldBoost();
  // Ten frames under the boost give it time to show an effect before the checks.
  t.town.Step(10);
  EXPECT_EQ(t.follower.FollowSpeed(), 0.0f);
  EXPECT_EQ(t.postman.GetTransform().Position(), stop) << "the boost does not move it";
  EXPECT_LT(t.ModelOffFrom({0, -90, 0}), 0.01f) << "turned to the box";
  EXPECT_FLOAT_EQ(t.postman.Speed(), 1.2f) << "keeps its walking speed";
  EXPECT_EQ(t.postman.GetMPS(), walkingMps) << "the meter does not drop during a stop";

  ASSERT_TRUE(t.WaitForEarning());
  // In the frame of the payment the speed from before the stop returns. The held boost counts only
  // from the next frame, with 1.2 x 4.17, about 5.0.
  EXPECT_FLOAT_EQ(t.follower.FollowSpeed(), 1.2f) << "the speed before the stop";
  t.town.Step();
  EXPECT_NEAR(t.follower.FollowSpeed(), 1.2f * 4.17f, 1e-4f) << "then the current global speed";
  // Leaves time for the model to turn back while the postman is already moving.
  t.town.RunFor(0.12);
  EXPECT_LT(t.ModelOffFrom({0, 0, 0}), 0.01f) << "turned back";
  EXPECT_GT(glm::distance(t.postman.GetTransform().Position(), stop), 0.5f) << "walking on";
}

TEST(Postman, ASecondBoxDuringTheStopNeitherRestartsTheAnimationNorChangesTheLot) {
  PostTown t;
  game::CentralObject::SetPercent(t.town.scene, 25);
  t.PlaceBefore(1);
  ASSERT_TRUE(t.WalkToBox());
  t.town.Step(5);
  const float clipTime = t.animator.StateTime();

  engine::Transform& secondBox = t.town.Object("Lots/Lot2/PostBox").GetTransform();
  const glm::vec3 home = secondBox.Position();
  // Brings the second box onto the standing postman, so that a new contact happens during the
  // stop.
  secondBox.SetPosition(t.postman.GetTransform().Position());
  t.town.Step();
  EXPECT_EQ(t.postman.ServedSegment(), &t.town.Lot(1));
  EXPECT_FALSE(t.animator.IsTriggerSet("PutMail"));
  EXPECT_EQ(t.animator.CurrentState(), "PutMail");
  // A restarted clip would have begun again from 0 and show a smaller time than before.
  EXPECT_GT(t.animator.StateTime(), clipTime) << "the clip runs on";
  // Moved back so that the box is not in the way when the postman walks on.
  secondBox.SetPosition(home);

  ASSERT_TRUE(t.WaitForEarning());
  // One more second, so that a late second payment or a new stop would show.
  t.town.RunFor(1.0);
  ASSERT_EQ(t.town.Earnings().size(), 1u);
  EXPECT_NEAR(t.town.Earnings()[0], 2.5, 1e-6) << "lot 1's amount, not lot 2's";
  EXPECT_FALSE(t.postman.IsPuttingMail()) << "leaving the served box starts no new stop";
}

TEST(Postman, OnlyTheClipsKeepMovingEventEndsTheStop) {
  PostTown t;
  game::CentralObject::SetPercent(t.town.scene, 25);
  // With the animator off the clip does not advance, so its event never comes.
  t.animator.SetEnabled(false);
  t.PlaceBefore(1);
  ASSERT_TRUE(t.WalkToBox());
  // More than four times the length of the 1.2 s clip, which rules out a timer ending the stop.
  t.town.RunFor(5.0);
  EXPECT_TRUE(t.postman.IsPuttingMail()) << "without the animation it stays at the box";
  EXPECT_TRUE(t.town.Earnings().empty());

  // What the clip's event does: the operation by name on the animator's object.
  engine::WorldObject& body = t.town.Object("Postman/Body");
  EXPECT_EQ(engine::CallOperation(body, "KeepMoving"), 1);
  ASSERT_EQ(t.town.Earnings().size(), 1u);
  EXPECT_NEAR(t.town.Earnings()[0], 2.5, 1e-6);
  EXPECT_FALSE(t.postman.IsPuttingMail());

  // The stop is already over, so this call must leave the earnings as they are.
  engine::CallOperation(body, "KeepMoving");
  EXPECT_EQ(t.town.Earnings().size(), 1u) << "no stop to finish: nothing is paid twice";
}

TEST(Postman, WalksPastAPostBoxOutsideEveryLot) {
  PostTown t;
  t.town.AddCollider("LoneBox", "Postbox", 0, {-7.0f, 0.0f, -10.0f}, {0.4f, 1.0f, 0.4f});
  // Starts 1.5 units before the box at x = -7, the same distance PlaceBefore uses.
  t.town.Place(t.postman, 1, {-8.5f, 0.0f, -10.0f});
  // The result is not checked here because the position right below says the same: past x = -6 the
  // postman is a full unit beyond the box's centre.
  t.town.RunUntil([&] { return t.postman.GetTransform().Position().x > -6.0f; }, 5.0);
  EXPECT_GT(t.postman.GetTransform().Position().x, -6.0f);
  EXPECT_FALSE(t.postman.IsPuttingMail());
  EXPECT_TRUE(t.town.Earnings().empty());
}

}  // namespace
