/*
 * Follows a passenger through walking out of a lot, waiting, riding in the taxi and walking home,
 * in a small test town. Each test builds a fresh TaxiTown, takes rider 0, puts it into a state
 * through SpawnAt, Wait or GoHome, and then steps the town's clock. Results are read from the
 * passenger's transform, from its collider, which is off until the walk out is over, and from the
 * animator's IsMove and Waving.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/render/ParticleEffect.h"
#include "game/neighbourhood/Passenger.h"
#include "game/units/Taxi.h"
#include "TaxiTown.h"

namespace {

using testing_town::TaxiTown;

/// Puts `p` on the porch of `lot` as the map's placing does (the lot's child at the porch's
/// local position, facing along the porch's forward axis) and sends it walking.
void SpawnAt(game::Passenger& p, engine::Transform& lot, const engine::Transform& porch) {
  // The parent is set first because the porch's position is local to the lot. LookAt follows the
  // move because it aims from the new world position, and Spawn comes last so that place and
  // facing are ready.
  engine::Transform& t = p.GetTransform();
  t.SetParent(&lot, true);
  t.SetLocalPosition(porch.LocalPosition());
  t.LookAt(t.Position() + porch.Forward());
  p.Spawn();
}

/// Steps one frame and reports whether the passenger waved in it. The animator sits before the
/// passenger on its object, so a wave set in a frame is still pending after it; it is cleared
/// here so that each wave is counted once.
bool StepAndWaved(TaxiTown& town, game::Passenger& p) {
  town.Step();
  engine::Animator& animator = town.AnimatorOf(p);
  const bool waved = animator.IsTriggerSet("Waving");
  animator.ResetTrigger("Waving");
  return waved;
}

TEST(Passenger, WalksOutSixUnitsThenTurnsAndBecomesCollectable) {
  TaxiTown town;
  game::Passenger& p = town.Rider(0);
  engine::Transform& lot = town.Object("Lots/Lot1").GetTransform();
  SpawnAt(p, lot, town.Object("Lots/Lot1/Porch").GetTransform());
  engine::Transform& t = p.GetTransform();
  const glm::vec3 start = t.LocalPosition();
  const glm::vec3 facing = t.Forward();
  engine::Animator& animator = town.AnimatorOf(p);

  EXPECT_TRUE(animator.GetBool("IsMove"));
  town.RunFor(0.1);
  EXPECT_FLOAT_EQ(t.LocalPosition().z, start.z) << "still standing during the delay";
  EXPECT_FLOAT_EQ(t.LocalScale().x, 1.5f);
  town.RunFor(0.75);
  EXPECT_GT(t.LocalPosition().z, start.z + 3.0f) << "halfway, eased out";
  EXPECT_LT(t.LocalPosition().z, start.z + 6.0f);
  EXPECT_FALSE(town.ColliderOf(p).Enabled());
  EXPECT_TRUE(animator.GetBool("IsMove"));

  // About 0.85 s have passed since the spawn, so some 0.75 s of the 1.6 s walk are left and the
  // limit of 1 s is enough.
  ASSERT_TRUE(town.RunUntil([&] { return town.ColliderOf(p).Enabled(); }, 1.0));
  EXPECT_NEAR(town.scene.Time(), 0.02 + 1.6, 1e-6) << "the walk ends 1.6 s after the spawn";
  EXPECT_FLOAT_EQ(t.LocalPosition().z, start.z + 6.0f);
  EXPECT_FLOAT_EQ(t.LocalPosition().x, start.x);
  EXPECT_FALSE(animator.GetBool("IsMove"));
  // A quarter turn about its own up axis: the old right is the new forward.
  const glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), facing);
  // For a facing of (0, 0, 1) the cross product is (1, 0, 0). The dot product is 1 after a turn
  // that way, 0 without a turn and -1 after the opposite one.
  EXPECT_NEAR(glm::dot(t.Forward(), right), 1.0f, 1e-5f);
  EXPECT_EQ(t.Parent(), &lot);
}

TEST(Passenger, IsNotPickedUpByATaxiDrivingThroughItsWalk) {
  TaxiTown town;
  game::Passenger& p = town.Rider(0);
  // A stop on the road at x = 3 facing -x: the walk out runs along the road to x = -3, against
  // a taxi coming from x = -6.
  engine::WorldObject& stop = town.scene.CreateObject("Stop");
  stop.GetTransform().SetPosition(TaxiTown::Road(3.0f));
  stop.GetTransform().SetEulerAngles({0.0f, 270.0f, 0.0f});
  // The cab starts 9 units from where the walk begins and 3 from where it ends, so the two meet
  // while the passenger is still walking.
  town.PlaceCab(-6.0f);
  engine::WorldObject& origin = town.scene.CreateObject("Origin", &stop);
  SpawnAt(p, stop.GetTransform(), origin.GetTransform());

  game::Taxi& cab = town.Cab();
  float closest = std::numeric_limits<float>::infinity();
  // The condition is read before the step, so the frame that turns the collider on is checked too:
  // the taxi must still be free in it.
  while (!town.ColliderOf(p).Enabled()) {
    town.Step();
    ASSERT_TRUE(cab.IsFree()) << "picked up at " << town.scene.Time() << " s, during the walk";
    closest = std::min(closest, glm::distance(cab.GetTransform().Position(), p.GetTransform().Position()));
  }
  // Without a close pass the loop would prove nothing, as a taxi that stayed away could not pick
  // anyone up.
  EXPECT_LT(closest, 0.5f) << "the taxi drove right through the walking passenger";
  EXPECT_NEAR(p.GetTransform().Position().x, -3.0f, 1e-4f);

  ASSERT_TRUE(town.RunUntil([&] { return !cab.IsFree(); }, 40.0)) << "collectable once the walk is over";
  EXPECT_EQ(cab.CurrentPassenger(), &p);
}

TEST(Passenger, WavesEveryFiveSecondsInEveryState) {
  // One state to be in when a wave falls due: enter starts it with lead seconds to go, and holds
  // confirms it at the wave.
  struct Case {
    const char* state;
    /// Seconds before a wave at which the passenger enters the state.
    double lead;
    std::function<void(TaxiTown&, game::Passenger&)> enter;
    std::function<bool(TaxiTown&, game::Passenger&)> holds;
  };
  const std::vector<Case> cases = {
      {"walking out", 1.0,
       [](TaxiTown& town, game::Passenger& p) {
         SpawnAt(p, town.Object("Lots/Lot1").GetTransform(), town.Object("Lots/Lot1/Porch").GetTransform());
       },
       [](TaxiTown& town, game::Passenger& p) {
         return town.AnimatorOf(p).GetBool("IsMove") && !town.ColliderOf(p).Enabled();
       }},
      {"waiting", 3.0,
       [](TaxiTown& town, game::Passenger& p) {
         // The walk takes 1.6 s of the 3 s lead, so the passenger has been standing for about 1.4
         // s when it waves.
         SpawnAt(p, town.Object("Lots/Lot1").GetTransform(), town.Object("Lots/Lot1/Porch").GetTransform());
       },
       [](TaxiTown& town, game::Passenger& p) {
         return !town.AnimatorOf(p).GetBool("IsMove") && town.ColliderOf(p).Enabled();
       }},
      {"riding unseen", 3.0,
       [](TaxiTown& town, game::Passenger& p) {
         town.PlaceCab(-8.0f);
         town.Wait(p, TaxiTown::Road(-6.5f));
       },
       [](TaxiTown& town, game::Passenger& p) {
         return p.GetTransform().IsChildOf(town.Cab().GetTransform()) && p.GetTransform().LocalScale().x == 0.0f;
       }},
      {"going home", 1.5,
       [](TaxiTown& town, game::Passenger& p) {
         town.Wait(p, TaxiTown::Road(-6.5f));
         // The wave falls 1.5 s after this call, when the walk home has begun; at 0.98 s the
         // passenger would still be standing.
         p.GoHome(&town.Object("Lots/Lot1/Porch").GetTransform());
       },
       [](TaxiTown& town, game::Passenger& p) {
         return town.AnimatorOf(p).GetBool("IsMove") && p.GetTransform().Parent() == nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TaxiTown town;
    game::Passenger& p = town.Rider(0);
    // With a wave every 5 s, a lead of 1.5 ends this run at 3.5 s. The longest wait, for the lead
    // of 1, is 4 s.
    ASSERT_TRUE(town.RunUntil([&] { return p.TimeSinceWave() >= game::Passenger::kWavingTime - c.lead; }, 6.0));
    c.enter(town, p);
    std::vector<std::uint64_t> waves;
    while (waves.size() < 2 && town.scene.Time() < 20.0) {
      if (StepAndWaved(town, p)) {
        waves.push_back(town.scene.FrameCount());
        // By the second wave, 5 s later, the passenger may have gone on to another state, so holds
        // is asked just once.
        if (waves.size() == 1) {
          EXPECT_TRUE(c.holds(town, p)) << "at the first wave after entering";
        }
      }
    }
    ASSERT_EQ(waves.size(), 2u);
    // The count runs from the town's start and not from enter, so a change of state must not
    // restart the wave timer.
    EXPECT_EQ(waves[0], 250u) << "5 s of 0.02 s frames, the start-up frame included";
    EXPECT_EQ(waves[1] - waves[0], 250u);
  }
}

TEST(Passenger, GoesHomeDetachedWalkingInWorldSpaceAndShrinksAfterTwoPointOneSeconds) {
  TaxiTown town;
  game::Passenger& p = town.Rider(0);
  engine::Transform& t = p.GetTransform();
  // Riding along with a carrier that keeps moving after the drop-off.
  engine::WorldObject& carrier = town.scene.CreateObject("Carrier");
  carrier.GetTransform().SetPosition(TaxiTown::Road(-6.0f));
  t.SetParent(&carrier.GetTransform(), false);
  t.SetLocalPosition({0.0f, 0.0f, 0.0f});
  t.SetLocalScale(glm::vec3(1.5f));
  engine::Transform& porch = town.Object("Lots/Lot0/Porch").GetTransform();

  p.GoHome(&porch);
  EXPECT_EQ(t.Parent(), nullptr);
  EXPECT_EQ(t.Position(), TaxiTown::Road(-6.0f));
  EXPECT_TRUE(p.fx->IsPlaying());
  const glm::vec3 toPorch = porch.Position() - t.Position();
  EXPECT_NEAR(glm::dot(t.Forward(), glm::normalize(toPorch)), 1.0f, 1e-5f) << "turned to the porch";

  struct Sample {
    double at;
    bool moving;
    float walked;  // fraction of the way, or -1: somewhere between
    float scale;
  };
  const std::vector<Sample> samples = {{0.5, false, 0.0f, 1.5f}, {0.98, false, 0.0f, 1.5f}, {1.5, true, -1.0f, 1.5f},
                                       {2.08, true, -1.0f, 1.5f}, {2.2, true, -1.0f, 0.0f}, {2.5, true, 1.0f, 0.0f}};
  const double start = town.scene.Time();
  const glm::vec3 from = t.Position();
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.at);
    // The carrier moves on before each sample. At 0.5 s it stands at x = -5.5, and a passenger
    // still attached would have been dragged along instead of showing a walked fraction of 0.
    carrier.GetTransform().SetPosition(TaxiTown::Road(-6.0f + static_cast<float>(s.at)));
    // Sample times count from the drop-off, so this runs the remainder: 0.48 s between the samples
    // at 0.5 and 0.98.
    town.RunFor(s.at - (town.scene.Time() - start));
    EXPECT_EQ(town.AnimatorOf(p).GetBool("IsMove"), s.moving);
    // Projects the way covered onto the way to the porch: 0 at the start, 0.5 halfway and 1 on
    // arrival.
    const float walked = glm::dot(t.Position() - from, toPorch) / glm::dot(toPorch, toPorch);
    if (s.walked >= 0.0f) {
      EXPECT_NEAR(walked, s.walked, 1e-5f);
    } else {
      EXPECT_GT(walked, 0.0f);
      EXPECT_LT(walked, 1.0f);
    }
    EXPECT_NEAR(t.LocalScale().x, s.scale, 1e-5f);
  }
  EXPECT_TRUE(p.Object().ActiveSelf()) << "stays active at scale 0 until placed again";
}

}  // namespace
