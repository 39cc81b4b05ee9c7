/*
 * Follows stars from being thrown to being collected. Small scenes are put together from JSON
 * pieces: an inactive star template plus a global spawner, which throws by itself after a quiet
 * spell, or a lot's spawner, which throws on request. The tests step the clock to just before and
 * just after each expected moment and look at positions, tips, tweens and the star count. A tap or
 * a long wait starts a star's flight, and the star is added to the count only when that flight
 * ends.
 */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Delegate.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "game/camera/ScreenTools.h"
#include "game/core/GameManager.h"
#include "game/stars/Star.h"
#include "game/stars/StarsController.h"
#include "TownUiFixture.h"

namespace {

using testing_town::TownUi;

/// The star template: inactive, turned, with a tappable sphere, a body, a bobbing model and a
/// sparkle that is off until the star lands.
constexpr const char* kTemplate = R"(
    {"name": "StarTemplate", "active": false, "rotation": [0, 30, 0], "components": [
        {"type": "Star", "fx": "Sparkle"}, {"type": "SphereCollider", "radius": 0.6}, {"type": "Rigidbody"}],
     "children": [
        {"name": "Model", "components": [{"type": "StarAnimation"}]},
        {"name": "Sparkle", "active": false, "components": [{"type": "ParticleEffect", "playOnAwake": true}]}]})";

/// The global spawner with three landing areas; P2 sits on the monument's band.
constexpr const char* kGlobal = R"(
    {"name": "GlobalStars", "position": [0, 10, 0], "components": [{"type": "StarsController",
        "starPrefab": "/StarTemplate", "isGlobal": true, "globalPoints": ["/P0", "/P1", "/P2"]}]},
    {"name": "P0", "position": [6, 0, 4]}, {"name": "P1", "position": [-6, 0, 4]}, {"name": "P2", "position": [0, 0.5, -6]})";

/// A lot's spawner throwing at its own target.
constexpr const char* kLocal = R"(
    {"name": "LotStars", "position": [10, 0, 10], "components": [{"type": "StarsController",
        "starPrefab": "/StarTemplate", "targetPoint": "/LotTarget"}]},
    {"name": "LotTarget", "position": [4, 1, 2]})";

// Repeats the positions of P0, P1 and P2 in kGlobal, in the same order; the two must be changed
// together. kLotTarget likewise repeats LotTarget in kLocal.
const glm::vec3 kGlobalPoints[] = {{6, 0, 4}, {-6, 0, 4}, {0, 0.5f, -6}};
const glm::vec3 kLotTarget{4, 1, 2};
const std::string kSavedGame = R"({"money":50.0,"stars":1,"centralObjectLevel":0,"segmentsLevels":[]})";

// Joins the pieces with commas, leaving none before the first, to form the inside of a JSON array.
std::string Objects(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += (out.empty() ? "" : ",") + std::string(p);
  return out;
}

game::StarsController& Spawner(TownUi& town, const char* path) { return town.Get<game::StarsController>(path); }

bool SparkleOn(game::Star& star) {
  return star.Object().GetTransform().Find("Sparkle")->Object().ActiveSelf();
}

TEST(GlobalStars, OneStarAfterTwentySecondsWithoutAPurchaseAndEveryPurchaseRestartsTheWait) {
  struct Case {
    const char* name;
    // Points to the function that finds the event for a scene, since each town in the loop has a
    // scene of its own.
    engine::Event<>& (*purchase)(engine::Scene&);  // raised 15 s in; null for none
  };
  for (const Case c : {Case{"none", nullptr}, Case{"unit", &game::Unit::OnBuyUpgrade},
                       Case{"lot", &game::Segment::OnBuyUpgrade}}) {
    TownUi town(Objects({kTemplate, kGlobal}));
    town.Driver().RunFor(15.0);
    if (c.purchase != nullptr) c.purchase(town.Scene()).Raise();
    // A purchase at 15 s restarts the 20 s wait, so the first star is due at 35 s instead of 20 s.
    // The checks then fall at 34.9 s with no star, 35.1 s with one, 54.9 s still with one and 55.1
    // s with two.
    const double firstAt = c.purchase != nullptr ? 35.0 : 20.0;
    town.Driver().RunFor(firstAt - 15.0 - 0.1);
    EXPECT_EQ(town.Stars().size(), 0u) << c.name;
    town.Driver().RunFor(0.2);
    EXPECT_EQ(town.Stars().size(), 1u) << c.name;
    // The spawner's own star restarts the wait too.
    town.Driver().RunFor(19.8);
    EXPECT_EQ(town.Stars().size(), 1u) << c.name;
    town.Driver().RunFor(0.2);
    EXPECT_EQ(town.Stars().size(), 2u) << c.name;
  }
}

TEST(GlobalStars, OnlyTheGlobalSpawnerListensAndADestroyedOneLeavesNothingBehind) {
  TownUi town(Objects({kTemplate, kGlobal, kLocal}));
  town.Driver().Step();
  // With both spawners in the scene a count of 1 means that the local one has not subscribed.
  EXPECT_EQ(game::Unit::OnBuyUpgrade(town.Scene()).Count(), 1u);
  EXPECT_EQ(game::Segment::OnBuyUpgrade(town.Scene()).Count(), 1u);
  town.Scene().Destroy(town.Object("GlobalStars"));
  town.Driver().Step();
  EXPECT_EQ(game::Unit::OnBuyUpgrade(town.Scene()).Count(), 0u);
  EXPECT_EQ(game::Segment::OnBuyUpgrade(town.Scene()).Count(), 0u);
  // Longer than the 20 s wait, so a leftover timer of the destroyed spawner would have thrown by
  // now.
  town.Driver().RunFor(25.0);
  EXPECT_EQ(town.Stars().size(), 0u) << "a local spawner never throws by itself";
}

TEST(GlobalStars, FirstStarLandsAtTheFirstPointWithTheTipLaterOnesAnywhereWithout) {
  // Runs once as a first game and once with a save: the landing point is the same in both, but the
  // tip belongs to the first game.
  for (const bool savedGame : {false, true}) {
    engine::MemoryStore::Records saved;
    if (savedGame) saved["GameData"] = kSavedGame;
    TownUi town(Objects({kTemplate, kGlobal}), saved);
    town.Driver().Step();
    game::StarsController& global = Spawner(town, "GlobalStars");

    global.SpawnStars(1);
    // Long enough for the jump to end, so the positions read below are landing places.
    town.Driver().RunFor(0.8);
    ASSERT_EQ(town.Stars().size(), 1u);
    const glm::vec3 first = town.Stars()[0]->GetTransform().Position();
    EXPECT_LE(glm::length(glm::vec2(first.x - 6, first.z - 4)), 2.0f + 1e-4f) << "near globalPoints[0]";
    // The star comes to rest 1.5 above its point, and P0 has height 0.
    EXPECT_NEAR(first.y, 1.5f, 1e-4f);
    EXPECT_EQ(global.targetPoint, &town.Object("P0").GetTransform());
    EXPECT_EQ(town.Dialog().ActiveSelf(), !savedGame) << "the tip shows only in a first run";
    if (!savedGame) {
      EXPECT_EQ(town.DialogText(), "Collect stars to upgrade neighborhood income");
      EXPECT_EQ(town.Get<engine::RectTransform>("Canvas/Dialog").AnchoredPosition(),
                game::ScreenTools::WorldToCanvasPosition(town.MainCamera(), first,
                                                         town.Get<engine::RectTransform>("Canvas"), true));
    }

    // Mark the bubble with the other kind: a later star must not take it back.
    town.Tips().ShowDialogTip(game::TipsManager::Crown, {0, 0, 0}, "crown");
    global.SpawnStars(60);
    town.Driver().RunFor(0.8);
    ASSERT_EQ(town.Stars().size(), 61u);
    std::set<int> used;
    for (game::Star* star : town.Stars()) {
      const glm::vec3 p = star->GetTransform().Position();
      // The limits themselves are allowed, because a star moved out of the band lands exactly at x
      // = 2 or x = -2.
      EXPECT_FALSE(p.x > -2.0f && p.x < 2.0f) << "x = " << p.x << " lies in the monument's band";
      int near = -1;
      for (int i = 0; i < 3; ++i) {
        const glm::vec3 c = kGlobalPoints[i];
        // Tests a square, not a circle as for the first star. Around P2 the x is pushed to 2 or -2
        // while z may still be off by up to 2, so a valid star can be as far as sqrt(8), about
        // 2.83, from the point. The three squares don't overlap, so at most one point matches.
        if (std::fabs(p.x - c.x) <= 2.0f + 1e-4f && std::fabs(p.z - c.z) <= 2.0f + 1e-4f &&
            std::fabs(p.y - (c.y + 1.5f)) < 1e-4f) {
          near = i;
        }
      }
      EXPECT_GE(near, 0) << "(" << p.x << ", " << p.y << ", " << p.z << ") is near no global point";
      used.insert(near);
    }
    // With 60 random throws it is practically certain that each of the three points is used.
    EXPECT_EQ(used.size(), 3u) << "later stars pick their point at random";
    if (!savedGame) {
      EXPECT_EQ(town.DialogText(), "crown");
    }
  }
}

TEST(GlobalStars, LandingXIsMovedOutOfTheMonumentBand) {
  struct Case {
    float x;
    std::set<float> results;
  };
  // An x strictly inside the band goes to either edge, even when one is much nearer: 1.9 may
  // become -2. An x on an edge or outside is returned unchanged.
  for (const Case& c : {Case{1.9f, {2.0f, -2.0f}}, Case{-1.999f, {2.0f, -2.0f}}, Case{0.0f, {2.0f, -2.0f}},
                        Case{-2.0f, {-2.0f}}, Case{2.0f, {2.0f}}, Case{2.5f, {2.5f}}, Case{-7.0f, {-7.0f}}}) {
    engine::Random random(7);
    std::set<float> seen;
    // Forty draws from one generator with a fixed seed show both edges where there is a choice,
    // and give the same outcome on each run.
    for (int i = 0; i < 40; ++i) seen.insert(game::StarsController::OutsideMonumentBand(c.x, random));
    EXPECT_EQ(seen, c.results) << c.x;
  }
}

TEST(Stars, NothingIsThrownForNoCountOrWithoutTemplateOrPoints) {
  constexpr const char* kNoPoints = R"(
      {"name": "S", "components": [{"type": "StarsController", "starPrefab": "/StarTemplate", "isGlobal": true}]})";
  constexpr const char* kNoTemplate = R"(
      {"name": "S", "components": [{"type": "StarsController", "targetPoint": "/LotTarget"}]},
      {"name": "LotTarget"})";
  constexpr const char* kLocalS = R"(
      {"name": "S", "components": [{"type": "StarsController", "starPrefab": "/StarTemplate", "targetPoint": "/T"}]},
      {"name": "T"})";
  struct Case {
    const char* spawner;
    int count;
  };
  for (const Case c : {Case{kLocalS, 0}, Case{kLocalS, -1}, Case{kLocalS, -5}, Case{kNoPoints, 3},
                       Case{kNoTemplate, 3}}) {
    TownUi town(Objects({kTemplate, c.spawner}));
    town.Driver().Step();
    Spawner(town, "S").SpawnStars(c.count);
    // Goes past the 20 s wait, so the global spawner without points also gets the chance to throw
    // by itself and must still produce nothing.
    town.Driver().RunFor(21.0);
    EXPECT_EQ(town.Stars().size(), 0u) << c.count;
    EXPECT_FALSE(town.Dialog().ActiveSelf()) << "no tip without a star";
  }
}

TEST(LocalStars, EachStarJumpsFromTheSpawnerToItsOwnPointNearTheTarget) {
  TownUi town(Objects({kTemplate, kLocal}));
  town.Driver().Step();
  Spawner(town, "LotStars").SpawnStars(3);
  std::vector<game::Star*> stars = town.Stars();
  ASSERT_EQ(stars.size(), 3u);
  const glm::quat templateRotation = town.Object("StarTemplate").GetTransform().Rotation();
  for (game::Star* star : stars) {
    // No frame has run since the throw, so the stars are still at the spawner.
    EXPECT_EQ(star->GetTransform().Position(), glm::vec3(10, 0, 10));
    // A quaternion and its negative describe the same rotation, hence the absolute value of the
    // dot product.
    EXPECT_NEAR(std::fabs(glm::dot(star->GetTransform().Rotation(), templateRotation)), 1.0f, 1e-6f);
    EXPECT_FALSE(SparkleOn(*star));
  }
  town.Driver().RunFor(0.35);
  // The jump starts at height 0 and ends at 1 + 1.5 = 2.5, so a height above 4 can only come from
  // an arc.
  EXPECT_GT(stars[0]->GetTransform().Position().y, 4.0f) << "mid-jump, high in its arc";
  town.Driver().RunFor(0.45);
  std::set<std::pair<float, float>> points;
  for (game::Star* star : stars) {
    const glm::vec3 p = star->GetTransform().Position();
    // A lot's stars may land up to 4 from the target, twice the spread of the global ones.
    EXPECT_LE(glm::length(glm::vec2(p.x - kLotTarget.x, p.z - kLotTarget.z)), 4.0f + 1e-4f);
    EXPECT_NEAR(p.y, kLotTarget.y + 1.5f, 1e-4f);
    EXPECT_TRUE(SparkleOn(*star)) << "the sparkle comes on when the jump ends";
    points.insert({p.x, p.z});
  }
  // Three different landing places show that the point is drawn per star and not once per throw.
  EXPECT_EQ(points.size(), 3u);
  // The copies are switched on, while the template itself must stay inactive.
  EXPECT_FALSE(town.Object("StarTemplate").ActiveSelf());
}

/// A scene with one landed star from the lot's spawner.
class LandedStar {
 public:
  // Lets the town settle, throws one star and waits out its jump. The count is noted last, so
  // Added reports only what the test itself causes.
  LandedStar() : town(Objects({kTemplate, kLocal})) {
    town.Driver().RunFor(1.0);
    Spawner(town, "LotStars").SpawnStars(1);
    town.Driver().RunFor(0.8);
    star = town.Stars().at(0);
    before = game::GameManager::Instance(town.Scene())->Stars();
  }
  // Reads the star's position, so it may be called only while the star exists; Alive asks the
  // town's list instead and also works after the star has gone.
  void TapStar() { town.Driver().Tap(town.ScreenOf(star->GetTransform().Position())); }
  bool Alive() { return !town.Stars().empty(); }
  int Added() { return game::GameManager::Instance(town.Scene())->Stars() - before; }

  TownUi town;
  game::Star* star = nullptr;
  int before = 0;
};

TEST(StarPickup, ATapFliesTheStarAwayAndAddsOneStarEvenWhenTappedAgainInFlight) {
  LandedStar s;
  s.TapStar();  // the flight starts in the first of the tap's two frames
  s.town.Driver().RunFor(0.2);
  ASSERT_TRUE(s.Alive());
  s.TapStar();  // again, in flight: the flight restarts
  // The flight takes about half a second. At 0.02 s a frame, the first tap's flight began some
  // 0.68 s before this point and would be over, while the second began about 0.44 s ago and is
  // still under way.
  s.town.Driver().RunFor(0.4);
  EXPECT_TRUE(s.Alive()) << "the first flight would have ended by now";
  EXPECT_EQ(s.Added(), 0);
  s.town.Driver().RunFor(0.2);
  EXPECT_FALSE(s.Alive());
  EXPECT_EQ(s.Added(), 1);
  // Waits on to show that the flight that was replaced doesn't add a second star later.
  s.town.Driver().RunFor(1.0);
  EXPECT_EQ(s.Added(), 1);
}

TEST(StarPickup, AStarLeftAloneCollectsItselfAfterFiveMinutes) {
  LandedStar s;
  // The five minutes count from the throw, of which 0.8 s have passed in the fixture. This stops
  // at an age of 299.9 s; the next run reaches 300.6 s, which leaves time for the flight.
  s.town.Driver().RunFor(300.0 - 0.8 - 0.1);
  EXPECT_TRUE(s.Alive());
  EXPECT_EQ(s.Added(), 0);
  s.town.Driver().RunFor(0.2 + 0.5);
  EXPECT_FALSE(s.Alive());
  EXPECT_EQ(s.Added(), 1);
}

TEST(StarPickup, ADestroyedStarEndsItsTweensWithoutAddingAStar) {
  LandedStar s;
  // Taken after landing, so it counts the tweens that run anyway and the tap's own can be told
  // apart from them.
  const std::size_t others = s.town.Scene().Tweens().Count();
  s.TapStar();
  EXPECT_EQ(s.town.Scene().Tweens().Count(), others + 2) << "the flight and the shrink";
  s.town.Scene().Destroy(s.star->Object());
  s.town.Driver().Step();
  EXPECT_EQ(s.town.Scene().Tweens().Count(), others);
  // Outlasts the flight, so an end callback that survived the star would have raised the count.
  s.town.Driver().RunFor(1.0);
  EXPECT_EQ(s.Added(), 0);
}

TEST(StarPickup, TappingAStarHidesOnlyTheStarsTip) {
  // Tapping is the same in both rounds and only the kind of tip differs: the star's tip must go
  // and the crown's must stay.
  for (const auto type : {game::TipsManager::Star, game::TipsManager::Crown}) {
    LandedStar s;
    s.town.Tips().ShowDialogTip(type, {0, 0, 0}, "tip");
    s.town.Driver().RunFor(0.3);
    s.TapStar();
    s.town.Driver().RunFor(0.3);
    EXPECT_EQ(s.town.Dialog().ActiveSelf(), type == game::TipsManager::Crown) << type;
  }
}

TEST(StarPickup, TheStarFliesToTheCounterPointTakenAtItsStart) {
  LandedStar s;
  engine::Transform& cam = s.town.Object("MainCamera").GetTransform();
  const glm::vec3 camPosition = cam.Position();
  const glm::quat camRotation = cam.Rotation();
  cam.SetPosition(camPosition + glm::vec3(0, 0, -5));  // a camera change after the star's start
  cam.SetRotation(engine::EulerToQuat({50, 0, 0}));

  glm::vec3 arrived(0.0f);
  const int key = 0;
  engine::Transform* starTransform = &s.star->GetTransform();
  // Records the position at the moment the count changes, while the star is still there to be
  // read; after the pickup its transform is gone.
  game::GameManager::Instance(s.town.Scene())->OnStarsUpdate.Add(
      engine::Delegate<void()>::Keyed(&key, [&arrived, starTransform] { arrived = starTransform->Position(); }));
  s.TapStar();
  s.town.Driver().RunFor(0.6);
  ASSERT_EQ(s.Added(), 1);

  // Where the star went is where the camera at the star's start saw the counter: the left edge
  // of the screen at the counter's height (canvas 1920 high, the counter 60 below its top),
  // 18 units in front.
  cam.SetPosition(camPosition);
  cam.SetRotation(camRotation);
  const glm::vec3 screen = s.town.MainCamera().WorldToScreenPoint(arrived);
  EXPECT_NEAR(screen.x, 0.0f, 2.0f);
  // Works out at 1860 / 1920 * 960 = 930 pixels up the screen.
  EXPECT_NEAR(screen.y, (1920.0f - 60.0f) / 1920.0f * 960.0f, 2.0f);
  EXPECT_NEAR(screen.z, 18.0f, 0.05f);
}

TEST(StarAnimation, BobsAtTwoRadiansPerSecondAndSpinsFiftyDegreesPerSecondAboutItsZ) {
  TownUi town(R"({"name": "Bob", "rotation": [20, 40, 0], "components": [{"type": "StarAnimation"}]})");
  town.Driver().Step();
  engine::Transform& t = town.Object("Bob").GetTransform();
  const glm::quat start = t.Rotation();
  // Holds the change in height per frame, not the height itself, so the test doesn't depend on
  // where the bob starts.
  std::vector<float> steps;
  float previous = t.Position().y;
  for (int i = 0; i < 200; ++i) {
    town.Driver().Step();
    steps.push_back(t.Position().y - previous);
    previous = t.Position().y;
  }
  // Steps of a sine sampled every 0.04 rad (2 rad/s at 0.02 s frames): d[k-1] + d[k+1] = 2 cos(0.04) d[k].
  float peak = 0.0f;
  for (std::size_t k = 1; k + 1 < steps.size(); ++k) {
    // The relation holds for a sine of whatever amplitude and phase, so it pins the frequency
    // alone; the peak below settles the size of the movement.
    EXPECT_NEAR(steps[k - 1] + steps[k + 1], 2.0f * std::cos(0.04f) * steps[k], 2e-6f) << k;
    peak = std::max(peak, std::fabs(steps[k]));
  }
  // The frames cover 200 * 0.04 = 8 rad, more than the 6.28 of a full period, so the largest step
  // is certain to be among them.
  EXPECT_NEAR(peak, 0.0015f, 1e-5f) << "200 frames span more than one period";
  // 200 frames at 0.02 s and 50 degrees per second.
  const glm::quat expected = start * engine::EulerToQuat({0, 0, 50.0f * 0.02f * 200});
  EXPECT_NEAR(std::fabs(glm::dot(t.Rotation(), expected)), 1.0f, 1e-5f);
}

}  // namespace
