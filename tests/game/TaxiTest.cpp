/*
 * Runs a taxi through a small test town frame by frame and checks its passenger cycle: pick-up,
 * countdown, drop-off at a bought lot, fare, and the request for the next passenger. `TaxiTown`
 * supplies the road, three lots that start at levels 0, 1 and 2, and two riders the tests mostly
 * place by hand. `StartRide` brings a town to the point where rider 0 is aboard; results are then
 * read from the taxi, its countdown label, the map's request count and the list of earnings. The
 * expected frame counts rest on frames of 0.02 s.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/path/PathFollower.h"
#include "game/core/GameManager.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/neighbourhood/Passenger.h"
#include "game/units/Taxi.h"
#include "TaxiTown.h"

namespace {

using testing_town::TaxiTown;

/// The taxi's income at level 1 with the unit test balance.
constexpr float kIncome = 8.0f;
/// Follow speed with the global speed at rest: 1.2 + 1.2.
const float kCruiseSpeed = static_cast<float>(1.2) + 1.2f;

/// The fare of one ride as the game computes it, in single precision.
float Fare(int upgradedLots, int percent) {
  // Worked in single precision and in this order so that the result can be compared with
  // EXPECT_FLOAT_EQ. Three upgraded lots at 25 percent give 8 * 1.3 = 10.4, then 10.4 / 100 * 25 +
  // 10.4 = 13.
  const float amount = kIncome * (static_cast<float>(upgradedLots) * 0.1f + 1.0f);
  return amount / 100.0f * static_cast<float>(percent) + amount;
}

/// A taxi at level 1 on the road at x = -8 with rider 0 waiting at x = -5.5, run until the
/// rider is aboard and the taxi drives again.
void StartRide(TaxiTown& town) {
  // The rider waits ahead of the taxi, which drives towards +x, so the two meet without further
  // help. Riding means occupied and no longer standing, so the pick-up stop is already over when
  // this returns. A failed ASSERT leaves only this helper, not the test that called it.
  town.PlaceCab(-8.0f);
  town.Wait(town.Rider(0), TaxiTown::Road(-5.5f));
  ASSERT_TRUE(town.RunUntilRiding(5.0));
}

/// Lets the countdown run out over the road at `x` and drives on to the next drop-off.
void EndRideAt(TaxiTown& town, float x) {
  // With under 0.05 s left the countdown ends within three unboosted frames, so the move decides
  // what the taxi is over at zero. Moved any earlier, it would drive on past `x` before the time
  // ran out.
  ASSERT_TRUE(town.RunUntil([&] { return town.Cab().TimeLeft() < 0.05f; }, 30.0));
  town.MoveCab(x);
  ASSERT_TRUE(town.RunUntilDropOff(20.0));
}

// Follows one whole cycle in order. Each block starts from the state the block before it left, so
// an extra frame in one of them shifts the exact counts that come after it.
TEST(Taxi, CruisesPicksUpRidesAndDropsOff) {
  TaxiTown town;
  game::Taxi& cab = town.Cab();
  game::Passenger& rider = town.Rider(0);
  engine::PathFollower& follower = town.CabFollower();
  town.PlaceCab(-8.0f);
  town.Step();

  // Cruising: free, moving at the global speed + 1.2.
  EXPECT_TRUE(cab.IsFree());
  EXPECT_FALSE(cab.IsStop());
  EXPECT_FLOAT_EQ(follower.FollowSpeed(), kCruiseSpeed);

  // Picking up: the trigger stops the taxi for 0.5 s.
  town.Wait(rider, TaxiTown::Road(-5.5f));
  ASSERT_TRUE(town.RunUntil([&] { return !cab.IsFree(); }, 5.0));
  EXPECT_TRUE(cab.IsStop());
  EXPECT_EQ(cab.CurrentPassenger(), &rider);
  EXPECT_EQ(follower.FollowSpeed(), 0.0f);
  const glm::vec3 stop = cab.GetTransform().Position();
  int standing = 0;
  // RunUntil returns in the frame of the pick-up, so the frames counted here are those of the stop
  // itself: 0.5 / 0.02 = 25. The limit of 100 ends the loop if the taxi never drives on.
  while (cab.IsStop() && standing < 100) {
    town.Step();
    ++standing;
  }
  EXPECT_EQ(standing, 25) << "0.5 s of 0.02 s frames";
  EXPECT_EQ(cab.GetTransform().Position(), stop);

  // Riding: the rider is a hidden child with its collider off; the countdown shows.
  EXPECT_FALSE(cab.IsFree());
  EXPECT_TRUE(rider.GetTransform().IsChildOf(cab.GetTransform()));
  EXPECT_FALSE(town.ColliderOf(rider).Enabled());
  town.RunFor(0.2);
  EXPECT_FLOAT_EQ(follower.FollowSpeed(), kCruiseSpeed);
  EXPECT_NEAR(rider.GetTransform().LocalScale().x, 0.0f, 1e-6f);
  EXPECT_NEAR(town.Timer().GetTransform().LocalScale().x, 1.0f, 1e-6f);

  // Dropping off, at the first bought lot after the countdown (lot 1): one fare, the rider is
  // sent home, the map is asked for the next passenger.
  const int requests = town.Map().PassengerRequests();
  ASSERT_TRUE(town.RunUntilDropOff(60.0));
  EXPECT_EQ(cab.CurrentPassenger(), nullptr);
  EXPECT_EQ(rider.GetTransform().Parent(), nullptr);
  EXPECT_EQ(follower.FollowSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(cab.TimeLeft(), 24.0f);
  ASSERT_EQ(town.Earnings().size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(town.Earnings()[0]), Fare(1, 0));
  EXPECT_TRUE(town.Object("Canvas/Popups/Taxi").ActiveSelf());
  // The drop-off frame itself makes no request. The count has gone up by one only after the 25
  // standing frames below.
  EXPECT_EQ(town.Map().PassengerRequests(), requests);

  // It stands for one frame (the placing routine's wait for the frame) plus 0.5 s.
  const glm::vec3 dropOff = cab.GetTransform().Position();
  for (int frame = 1; frame <= 25; ++frame) {
    town.Step();
    ASSERT_TRUE(cab.IsStop()) << "frame " << frame;
  }
  EXPECT_EQ(town.Map().PassengerRequests(), requests + 1);
  // This is frame 26, one for the placing routine plus 25 for the 0.5 s. It ends the stop but does
  // not move the taxi yet, which is why the position is still the drop-off point.
  town.Step();
  EXPECT_FALSE(cab.IsStop());
  EXPECT_TRUE(cab.IsFree());
  EXPECT_EQ(cab.GetTransform().Position(), dropOff);
  town.RunFor(0.1);
  EXPECT_NE(cab.GetTransform().Position(), dropOff) << "cruising again";
  EXPECT_EQ(town.Earnings().size(), 1u);

  // The rider walks home to lot 1's porch in world space.
  town.RunFor(2.6);
  const glm::vec3 porch = town.Position("Lots/Lot1/Porch");
  EXPECT_NEAR(glm::distance(rider.GetTransform().Position(), porch), 0.0f, 1e-4f);
}

// Samples the label after every frame of an unboosted ride, checking both the sequence of texts
// and that the label stays over the taxi's body.
TEST(Taxi, CountdownReadsTwentyThreeDownToZeroAndShrinksAtZero) {
  TaxiTown town;
  StartRide(town);
  game::Taxi& cab = town.Cab();
  engine::Transform& label = town.Timer().GetTransform();

  std::vector<std::string> shown;
  while (cab.TimeLeft() > 0.0f && shown.size() < 100) {
    town.Step();
    const std::string& text = town.Timer().Text();
    // Keeps a text only when it differs from the last one. A second lasts 50 frames, so without
    // this the list would hold each number dozens of times and could not be compared with the
    // expected one.
    if (shown.empty() || shown.back() != text) shown.push_back(text);
    const glm::vec3 body = cab.Body()->Position();
    ASSERT_FLOAT_EQ(label.Position().x, body.x);
    ASSERT_FLOAT_EQ(label.Position().z, body.z);
    ASSERT_FLOAT_EQ(label.Position().y, 3.0f) << "the label keeps its own height";
  }
  std::vector<std::string> expected;
  // Starts at 23 because the first sample is taken after a frame has already run off the 24 s.
  // Counting down to 00 gives 24 entries, each padded to two digits.
  for (int s = 23; s >= 0; --s) {
    char text[4];
    std::snprintf(text, sizeof text, "%02d", s);
    expected.emplace_back(text);
  }
  EXPECT_EQ(shown, expected);

  // The countdown ran out on the left edge of the town, over no lot: the label shrinks away and
  // the taxi drives on with its passenger.
  town.RunFor(0.12);
  EXPECT_NEAR(label.LocalScale().x, 0.0f, 1e-6f);
  EXPECT_FALSE(cab.IsFree());
  EXPECT_FALSE(cab.IsStop());
  EXPECT_EQ(town.Timer().Text(), "00");
}

// An expired countdown does not end the ride by itself: the rider stays aboard, unpaid, until the
// taxi comes over a bought lot. The three cases are the ways of being over none.
TEST(Taxi, CountdownOverNoBoughtLotDrivesOnToTheNextBoughtLotForTheFullFare) {
  struct Case {
    const char* what;
    float x;
    bool rock;
  };
  // Lots 0 and 1 have their centres at x = -5 and x = 0. The first case is therefore x = -6 over
  // lot 0, which is at level 0, and the other two lie between the lots.
  for (const Case c : {Case{"an unbought lot (lot 0)", TaxiTown::LotX(0) - 1.0f, false},
                       Case{"a collider that is no lot", -2.9f, true}, Case{"no collider at all", -3.4f, false}}) {
    SCOPED_TRACE(c.what);
    TaxiTown town;
    // Added for its own case only, so that the last case really has nothing under the taxi.
    if (c.rock) town.AddCollider("Rock", "Untagged", engine::Layers::Default, TaxiTown::Road(-2.5f));
    StartRide(town);
    game::Taxi& cab = town.Cab();
    ASSERT_TRUE(town.RunUntil([&] { return cab.TimeLeft() < 0.05f; }, 30.0));
    town.MoveCab(c.x);
    town.RunFor(0.1);
    ASSERT_LT(cab.TimeLeft(), 1e-4f) << "the countdown is over";
    EXPECT_FALSE(cab.IsFree());
    EXPECT_FALSE(cab.IsStop());
    EXPECT_TRUE(town.Earnings().empty());

    ASSERT_TRUE(town.RunUntilDropOff(10.0));
    const float x = cab.GetTransform().Position().x;
    // Lot 1 is the first bought lot ahead, so the drop-off must fall between x = -1.5 and x = 1.5.
    // The extra distance does not change the fare: 8 * 1.1 = 8.8.
    EXPECT_GE(x, TaxiTown::LotX(1) - 1.5f);
    EXPECT_LE(x, TaxiTown::LotX(1) + 1.5f);
    ASSERT_EQ(town.Earnings().size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(town.Earnings()[0]), Fare(1, 0));
  }
}

TEST(Taxi, FareGrowsByATenthPerUpgradedLotAndTakesTheMonumentPercent) {
  struct Case {
    int lotLevels[3];
    int percent;
    double roughly;
  };
  for (const Case c : {Case{{0, 1, 2}, 0, 8.8}, Case{{2, 2, 2}, 0, 10.4}, Case{{2, 2, 2}, 25, 13.0}}) {
    SCOPED_TRACE(c.percent);
    TaxiTown town;
    int upgraded = 0;
    for (int i = 0; i < 3; ++i) {
      town.SetLotLevel(i, c.lotLevels[i]);
      // Only level 2 counts as upgraded. Levels {0, 1, 2} give one upgraded lot and {2, 2, 2} give
      // three; a lot at level 1 is bought but adds nothing to the fare.
      upgraded += c.lotLevels[i] == 2 ? 1 : 0;
    }
    game::CentralObject::SetPercent(town.scene, c.percent);
    StartRide(town);
    EndRideAt(town, TaxiTown::LotX(1) - 1.0f);
    ASSERT_EQ(town.Earnings().size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(town.Earnings()[0]), Fare(upgraded, c.percent));
    // `Fare` repeats the game's formula, so the fixed numbers check the formula itself: 8.8, 10.4
    // and 10.4 plus a quarter, 13.0.
    EXPECT_NEAR(town.Earnings()[0], c.roughly, 1e-5);
  }
}

TEST(Taxi, BoostRunsTheCountdownFiveTimesFasterAndDrivesAtTheBoostedSpeedPlusOnePointTwo) {
  TaxiTown town;
  StartRide(town);
  game::Taxi& cab = town.Cab();
  // The boost multiplies only the global 1.2. The taxi's own 1.2 is added afterwards, unboosted.
  const float boosted = static_cast<float>(1.2 * game::GameManager::kBoostFactor) + 1.2f;

  town.HoldBoost();
  town.Step();
  ASSERT_TRUE(town.Game().IsForced());
  EXPECT_FLOAT_EQ(town.CabFollower().FollowSpeed(), boosted);
  // Read after the frame in which the boost took effect, so the ten measured frames are all
  // boosted: 10 * 0.02 * 5 = 1 s off the countdown, against 0.2 s after the release.
  const float before = cab.TimeLeft();
  town.Step(10);
  EXPECT_NEAR(before - cab.TimeLeft(), 10 * 0.02f * 5.0f, 1e-4f);

  town.ReleaseBoost();
  town.Step();
  EXPECT_FLOAT_EQ(town.CabFollower().FollowSpeed(), kCruiseSpeed);
  const float released = cab.TimeLeft();
  town.Step(10);
  EXPECT_NEAR(released - cab.TimeLeft(), 10 * 0.02f, 1e-4f);
}

TEST(Taxi, BoostedRideLastsFourPointEightSeconds) {
  TaxiTown town;
  // Held before the ride starts, so that every frame of the countdown is boosted: 24 / 5 = 4.8 s,
  // which is 240 frames of 0.02 s.
  town.HoldBoost();
  StartRide(town);
  int frames = 0;
  while (town.Cab().TimeLeft() > 0.0f && frames < 1000) {
    town.Step();
    ++frames;
  }
  EXPECT_EQ(frames, 240);
}

TEST(Taxi, PassengerMetWhileOneIsAboardIsIgnoredAndKeepsWaiting) {
  TaxiTown town;
  StartRide(town);
  game::Taxi& cab = town.Cab();
  game::Passenger& second = town.Rider(1);
  const float x = cab.GetTransform().Position().x + 2.0f;
  town.Wait(second, TaxiTown::Road(x));

  ASSERT_TRUE(town.RunUntil(
      [&] {
        // Checked inside the condition so that a stop of even one frame on the way past the second
        // rider is caught, not just the state at the end.
        EXPECT_FALSE(cab.IsStop());
        return cab.GetTransform().Position().x > x + 1.5f;
      },
      3.0));
  EXPECT_EQ(cab.CurrentPassenger(), &town.Rider(0));
  EXPECT_TRUE(town.ColliderOf(second).Enabled());
  EXPECT_EQ(second.GetTransform().Parent(), nullptr);
  EXPECT_EQ(second.GetTransform().LocalScale(), glm::vec3(1.5f));
  EXPECT_EQ(second.GetTransform().Position(), TaxiTown::Road(x));
}

TEST(Taxi, SpawnAndLoadResetTheCountdownAndAskTheMapForAPassengerElsewhere) {
  struct Case {
    const char* what;
    bool load;
    float x;
    std::vector<int> placedAt;
  };
  // `placedAt` lists the lots the map may choose: bought ones, without the lot under the taxi. Lot
  // 0 is at level 0 and never appears; over no lot, both 1 and 2 are allowed.
  for (const Case& c : {Case{"load over lot 1", true, TaxiTown::LotX(1), {2}},
                        Case{"purchase over lot 2", false, TaxiTown::LotX(2), {1}},
                        Case{"load over no lot", true, -3.0f, {1, 2}}}) {
    SCOPED_TRACE(c.what);
    TaxiTown town;
    // The pool starts empty, and the map would then count the request without placing anyone.
    town.GivePoolToMap();
    game::Taxi& cab = town.Cab();
    const int requests = town.Map().PassengerRequests();
    if (c.load) {
      town.PlaceCab(c.x);
    } else {
      town.MoveCab(c.x);
      cab.Spawn(false);
    }
    EXPECT_FLOAT_EQ(cab.TimeLeft(), 24.0f);
    town.Step();
    EXPECT_EQ(town.Map().PassengerRequests(), requests + 1);
    EXPECT_FALSE(cab.IsStop()) << "the first passenger is placed while the taxi drives";

    town.RunFor(0.6);
    // A placed rider is a child of its lot, so the parent's `Segment` tells which lot the map
    // chose.
    const engine::Transform* lot = town.Rider(0).GetTransform().Parent();
    ASSERT_NE(lot, nullptr);
    const game::Segment* segment = lot->Object().GetComponent<game::Segment>();
    ASSERT_NE(segment, nullptr);
    EXPECT_NE(std::find(c.placedAt.begin(), c.placedAt.end(), segment->Index()), c.placedAt.end())
        << "placed at lot " << segment->Index();
    EXPECT_TRUE(cab.IsFree());
    EXPECT_FALSE(cab.IsStop());
  }
}

TEST(Taxi, MoneyPerSecondIsOneFarePerTwentySixSeconds) {
  struct Case {
    int lotLevels[3];
    int percent;
  };
  for (const Case c : {Case{{0, 1, 2}, 0}, Case{{2, 2, 2}, 0}, Case{{2, 2, 2}, 10}}) {
    TaxiTown town;
    int upgraded = 0;
    for (int i = 0; i < 3; ++i) {
      town.SetLotLevel(i, c.lotLevels[i]);
      upgraded += c.lotLevels[i] == 2 ? 1 : 0;
    }
    game::CentralObject::SetPercent(town.scene, c.percent);
    town.PlaceCab(-8.0f);
    town.Step();
    // The fare is divided by 26 before the percentage is added, in the same order as the
    // expectation below. Three upgraded lots at 10 percent give 10.4 / 26 = 0.4, then 0.44 per
    // second.
    const float perRide = kIncome * (static_cast<float>(upgraded) * 0.1f + 1.0f) / 26.0f;
    EXPECT_FLOAT_EQ(town.Cab().GetMPS(), perRide / 100.0f * static_cast<float>(c.percent) + perRide)
        << upgraded << " upgraded, " << c.percent << "%";
  }
}

TEST(Taxi, LotRayPassesThroughTheTaxiItsRiderAndOtherMovingBodies) {
  struct Case {
    const char* what;
    float x;
    int expectedLot;  // -1: none
  };
  // Despite its name, the lookup also returns a lot that is not bought: over lot 0, at level 0, it
  // gives lot 0. Whoever uses the result must check the level separately.
  for (const Case& c : {Case{"a bought lot", TaxiTown::LotX(1), 1}, Case{"an unbought lot", TaxiTown::LotX(0), 0},
                        Case{"a waiting passenger over a lot", TaxiTown::LotX(2), 2},
                        Case{"a rider aboard whose collider is on", TaxiTown::LotX(1), 1},
                        Case{"between lots", -3.3f, -1}, Case{"a collider that is no lot", -2.5f, -1}}) {
    SCOPED_TRACE(c.what);
    TaxiTown town;
    town.AddCollider("Rock", "Untagged", engine::Layers::Default, TaxiTown::Road(-2.5f));
    game::Taxi& cab = town.Cab();
    town.MoveCab(c.x);
    // The case text selects the setup below, so a label and its comparison must be changed
    // together. As a std::string it is compared by content, not by pointer.
    const std::string what = c.what;
    if (what == "a waiting passenger over a lot") town.Wait(town.Rider(1), TaxiTown::Road(c.x));
    if (what == "a rider aboard whose collider is on") {
      // `Wait` leaves the collider on, while a real pick-up turns it off, so this state has to be
      // built by hand.
      town.Wait(town.Rider(0), cab.GetTransform().Position() + glm::vec3(0.0f, 0.5f, 0.0f));
      town.Rider(0).GetTransform().SetParent(&cab.GetTransform(), true);
    }
    const game::Segment* lot = cab.FindBoughtSegment();
    if (c.expectedLot < 0) {
      EXPECT_EQ(lot, nullptr);
    } else {
      EXPECT_EQ(lot, &town.Lot(c.expectedLot));
    }
  }
}

}  // namespace
