/*
 * Tests the game manager through the fixture: the boost while the pointer is held, and the load,
 * events and saves around money and stars. The boost tests register a fake raycaster, move the
 * pointer through the driver and step frames to see when speed, zoom and effect change. The load
 * tests seed the store, attach listeners before the scene wakes when the load's own events matter,
 * and compare stored text afterwards.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/EventSystem.h"
#include "GameFixture.h"

namespace {

using testing_town::GameFixture;

/// Stands in for the interface canvas: everything left of x = 100 is a button on layer 5, and a
/// world object on layer 0 lies under the whole screen.
class FakeInterface final : public engine::Raycaster {
 public:
  // The world hit is reported under a button too, so the game has to notice the interface among
  // several hits instead of taking a world hit as proof of open town.
  void Raycast(glm::vec2 p, std::vector<engine::HitResult>& out) override {
    if (p.x < 100.0f) out.push_back({nullptr, engine::Layers::Interface, 10, 0.0f});
    out.push_back({nullptr, engine::Layers::Default, 0, 5.0f});
  }
};

constexpr glm::vec2 kTown{300.0f, 500.0f};
constexpr glm::vec2 kButton{50.0f, 500.0f};
// About 5.004, the plain rate times the boost factor. It is a double product because the tests
// compare it with Speed() exactly.
constexpr double kBoosted = 1.2 * 4.17;

struct Counter {
  int calls = 0;
  void Hit() { ++calls; }
};

// Each test starts with the load done and the interface registered before the scene wakes, so the
// pointer is the only thing that changes.
class Boost : public ::testing::Test {
 protected:
  void SetUp() override {
    game.scene->System<engine::EventSystem>().AddRaycaster(&ui);
    game.Begin();
    game.Step();
  }
  GameFixture game;
  FakeInterface ui;
};

TEST(BoostTiming, HeldOnTownBoostsAtOnceAndStartsEffectsWhenTheFloatSumReaches03) {
  struct Case {
    float dt;
    int effectFrame;  // the held frame in which zoom and effect start
  };
  // 0.1, 0.05 and 0.075 reach the single-precision 0.3 exactly; 0.0375 shows that the hold is
  // summed in single precision (eight frames sum to just below 0.3f).
  for (const Case c : {Case{0.1f, 3}, Case{0.05f, 6}, Case{0.075f, 4}, Case{0.0375f, 9}, Case{0.02f, 16}}) {
    // A new game for each step length, so that no hold time carries over from the case before.
    GameFixture g;
    FakeInterface fake;
    g.scene->System<engine::EventSystem>().AddRaycaster(&fake);
    g.driver->SetDeltaTime(c.dt);
    g.Begin();
    g.Step();
    g.driver->Down(kTown);
    for (int frame = 1; frame <= c.effectFrame; ++frame) {
      g.Step();
      // Speed rises in the first held frame; zoom and effect alone wait. With dt 0.1 they are off
      // in frames 1 and 2 and on in frame 3. With 0.0375 they are still off in frame 8, though 8 *
      // 0.0375 is 0.3 on paper.
      EXPECT_TRUE(g.manager->IsForced());
      EXPECT_EQ(g.manager->Speed(), kBoosted);
      const bool on = frame == c.effectFrame;
      ASSERT_EQ(g.camera->IsZoomed(), on) << "dt " << c.dt << " frame " << frame;
      ASSERT_EQ(g.fx->IsPlaying(), on) << "dt " << c.dt << " frame " << frame;
    }
    // The running hold time is back at 0 in the frame that starts the effects.
    EXPECT_EQ(g.manager->GodraysTime(), 0.0f);
  }
}

TEST_F(Boost, HeldOnTheInterfaceIsNoBoost) {
  game.driver->Down(kButton);
  // 30 frames are 0.6 s, twice the delay, so a hold that counted would have shown by now.
  game.Step(30);
  EXPECT_FALSE(game.manager->IsForced());
  EXPECT_EQ(game.manager->Speed(), 1.2);
  EXPECT_EQ(game.manager->GodraysTime(), 0.0f);
  EXPECT_FALSE(game.fx->IsPlaying());
}

TEST_F(Boost, SlidingOntoTheInterfaceStopsEffectsAndSlidingBackCountsFromZero) {
  game.driver->Down(kTown);
  game.Step(16);  // 16 frames of 0.02f sum to the single-precision 0.3
  ASSERT_TRUE(game.fx->IsPlaying());
  // The pointer stays down while it moves, so it is the slide that ends the boost and not a
  // release.
  game.driver->Move(kButton);
  game.Step();
  EXPECT_FALSE(game.fx->IsPlaying());
  EXPECT_FALSE(game.camera->IsZoomed());
  EXPECT_EQ(game.manager->Speed(), 1.2);
  game.driver->Move(kTown);
  // Fifteen frames of 0.02f fall just short of the delay. A hold time kept from before the slide
  // would start the effect earlier, while the speed does not wait at all.
  game.Step(15);
  EXPECT_FALSE(game.fx->IsPlaying());
  EXPECT_EQ(game.manager->Speed(), kBoosted);
  game.Step();
  EXPECT_TRUE(game.fx->IsPlaying());
}

TEST_F(Boost, ReleasingBeforeTheDelayStartsNothingAndTheNextHoldCountsFromZero) {
  game.driver->Down(kTown);
  game.Step(10);
  EXPECT_GT(game.manager->GodraysTime(), 0.0f);
  game.driver->Up(kTown);
  game.Step();
  EXPECT_EQ(game.manager->GodraysTime(), 0.0f);
  EXPECT_FALSE(game.manager->IsForced());
  game.driver->Down(kTown);
  // Had the earlier 10 frames (0.2 s) been kept, the effect would start after about 5 more.
  // Fifteen quiet frames and a start in the sixteenth show that the count began again.
  game.Step(15);
  EXPECT_FALSE(game.fx->IsPlaying());
  game.Step();
  EXPECT_TRUE(game.fx->IsPlaying());
  game.driver->Up(kTown);
  game.Step();
  EXPECT_FALSE(game.fx->IsPlaying());
  EXPECT_FALSE(game.camera->IsZoomed());
}

TEST(GameManagerLoad, FreshGameGrantsStartingAmountsRaisingEachEventOnce) {
  GameFixture game;
  Counter money, stars;
  // Attached before the scene wakes, so the counters include whatever the load raises.
  game.manager->OnMoneyUpdate.Add(engine::Delegate<void()>::Bind<&Counter::Hit>(&money));
  game.manager->OnStarsUpdate.Add(engine::Delegate<void()>::Bind<&Counter::Hit>(&stars));
  game.Begin();
  game.Step();
  EXPECT_EQ(game.manager->Money(), 100.0);
  EXPECT_EQ(game.manager->Stars(), 2);
  EXPECT_EQ(money.calls, 1);
  EXPECT_EQ(stars.calls, 1);
  EXPECT_EQ(game.monument->Level(), 0);
  EXPECT_TRUE(game::TipsManager::IsFirstLoad(*game.scene));
  EXPECT_TRUE(game.saveManager->IsData());
  // The save manager still answers 0 while the manager and the stored record say 100, so it is no
  // source for the current amount.
  EXPECT_EQ(game.saveManager->Money(), 0.0);
  EXPECT_EQ(game.store.Committed().at("GameData"),
            R"({"money":100.0,"stars":2,"centralObjectLevel":0,"segmentsLevels":[],"starsInTown":0})");
}

TEST(GameManagerLoad, SavedGameRestoresAndClampsANegativeMonumentLevel) {
  struct Case {
    int savedLevel;
    int restored;
  };
  for (const Case c : {Case{3, 3}, Case{0, 0}, Case{-4, 0}}) {
    GameFixture game({{"GameData", R"({"money":12.5,"stars":3,"centralObjectLevel":)" + std::to_string(c.savedLevel) +
                                       R"(,"segmentsLevels":[2,1,0]})"}});
    Counter money, stars;
    game.manager->OnMoneyUpdate.Add(engine::Delegate<void()>::Bind<&Counter::Hit>(&money));
    game.manager->OnStarsUpdate.Add(engine::Delegate<void()>::Bind<&Counter::Hit>(&stars));
    game.Begin();
    // Already settled when the scene wakes, before the first frame restores the amounts.
    EXPECT_FALSE(game::TipsManager::IsFirstLoad(*game.scene));
    game.Step();
    EXPECT_EQ(game.monument->Level(), c.restored);
    EXPECT_EQ(game.manager->Money(), 12.5);
    EXPECT_EQ(game.manager->Stars(), 3);
    EXPECT_EQ(money.calls, 1);
    EXPECT_EQ(stars.calls, 1);
    // The save manager goes on reporting -4 when the monument has got 0, so the clamp belongs to
    // restoring the level and not to reading the record.
    EXPECT_EQ(game.saveManager->CentralObjectLevel(), c.savedLevel);
  }
}

TEST(GameManagerLoad, AddMoneyZeroStillRaisesAndSaves) {
  GameFixture game;
  game.Begin();
  game.Step();
  Counter money;
  game.manager->OnMoneyUpdate.Add(engine::Delegate<void()>::Bind<&Counter::Hit>(&money));
  const auto commits = game.store.CommitCount();
  game.manager->AddMoney(0.0);
  EXPECT_EQ(money.calls, 1);
  // The event came before AddMoney returned; the commit is looked for a frame later. Exactly one
  // more means a change of zero is neither skipped nor saved twice.
  game.Step();
  EXPECT_EQ(game.store.CommitCount(), commits + 1);
  game.manager->AddMoney(-30.0);
  game.manager->AddStars(-2);
  EXPECT_EQ(game.manager->Money(), 70.0);
  EXPECT_EQ(game.manager->Stars(), 0);
}

/// What the store holds for the game record when an event is raised.
struct RecordAtRaise {
  const engine::KeyValueStore* store = nullptr;
  std::vector<std::string> seen;
  void Hit() { seen.push_back(store->GetString("GameData").value_or("")); }
};

// Listeners see the new amount before it is saved: the record they find is still the previous
// one, and the save right after holds the new amount.
TEST(GameManagerLoad, TheMoneyAndStarsEventsComeBeforeTheSave) {
  GameFixture game;
  game.Begin();
  game.Step();
  RecordAtRaise money{&game.store, {}};
  RecordAtRaise stars{&game.store, {}};
  game.manager->OnMoneyUpdate.Add(engine::Delegate<void()>::Bind<&RecordAtRaise::Hit>(&money));
  game.manager->OnStarsUpdate.Add(engine::Delegate<void()>::Bind<&RecordAtRaise::Hit>(&stars));
  const std::string before = game.store.GetString("GameData").value_or("");
  // Makes sure a real record is there, as two empty strings would also compare equal below.
  ASSERT_NE(before.find(R"("money":100.0)"), std::string::npos) << before;

  game.manager->AddMoney(25.5);
  ASSERT_EQ(money.seen.size(), 1u);
  EXPECT_EQ(money.seen[0], before);
  // No frame has passed since AddMoney, so the new record must be readable from the store as soon
  // as the call returns.
  const std::string afterMoney = game.store.GetString("GameData").value_or("");
  EXPECT_NE(afterMoney.find(R"("money":125.5)"), std::string::npos) << afterMoney;

  game.manager->AddStars(4);
  ASSERT_EQ(stars.seen.size(), 1u);
  // The stars listener finds the record left by the money save: 125.5 money and still the old 2
  // stars.
  EXPECT_EQ(stars.seen[0], afterMoney);
  const std::string afterStars = game.store.GetString("GameData").value_or("");
  // The comma closes the number, so that 6 would not be found in 60.
  EXPECT_NE(afterStars.find("\"stars\":" + std::to_string(game.manager->Stars()) + ","), std::string::npos)
      << afterStars;
  EXPECT_NE(afterStars, afterMoney);
}

TEST(GameManagerLoad, UnreadableGameRecordIsKeptAsideAndTheGameStartsFresh) {
  const std::string broken = R"({"money":12.5,"stars":)";
  GameFixture game({{"GameData", broken}});
  game.Begin();
  EXPECT_FALSE(game.saveManager->IsData());
  EXPECT_TRUE(game::TipsManager::IsFirstLoad(*game.scene));
  game.Step();
  EXPECT_EQ(game.manager->Money(), 100.0);
  // The new game saves under the usual key, so the broken text must survive unchanged under a key
  // of its own.
  EXPECT_EQ(game.store.Committed().at("GameData.unreadable"), broken);
  EXPECT_NE(game.store.Committed().at("GameData"), broken);
}

TEST(GameManagerLoad, ShutdownSavesTheLatestState) {
  GameFixture game;
  game.Begin();
  game.Step();
  game.scene->Shutdown();
  EXPECT_EQ(game.store.Committed().at("GameData"),
            R"({"money":100.0,"stars":2,"centralObjectLevel":0,"segmentsLevels":[],"starsInTown":0})");
}

TEST(GameManagerLoad, ShutdownBeforeTheFirstFrameKeepsTheSave) {
  const std::string saved = R"({"money":12.5,"stars":3,"centralObjectLevel":1,"segmentsLevels":[2,1,0]})";
  GameFixture game(engine::MemoryStore::Records{{"GameData", saved}});
  game.Begin();
  game.scene->Shutdown();
  // The saved text lacks starsInTown, which GetData would write, so an exact match shows that it
  // was not rewritten. Amounts are restored in the first frame, and a save before that would
  // replace them with defaults.
  EXPECT_EQ(game.store.Committed().at("GameData"), saved);
}

TEST(GameManagerLoad, ASecondManagerDestroysItselfWithoutSaving) {
  GameFixture game;
  engine::WorldObject& extra = game.scene->CreateObject("Extra");
  auto& second = extra.AddComponent<game::GameManager>();
  // With a working save manager the extra one would be able to save if it went on to load.
  second.saveManager = game.saveManager;
  game.Begin();
  EXPECT_EQ(game::GameManager::Instance(*game.scene), game.manager);
  game.Step();
  EXPECT_EQ(game.scene->Find("Extra"), nullptr);
  // Still 100, so the starting amount was not granted a second time.
  EXPECT_EQ(game.manager->Money(), 100.0);
  EXPECT_EQ(game.store.Committed().at("GameData"),
            R"({"money":100.0,"stars":2,"centralObjectLevel":0,"segmentsLevels":[],"starsInTown":0})");
}

}  // namespace
