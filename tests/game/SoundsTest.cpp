/*
 * Drives a whole town with simulated input and compares the clips its counting audio records with
 * what the player did. Heard gives the clips since its previous call without the coins, which are
 * counted apart because units keep earning. A leftover clip would show up in the next comparison,
 * so noisy stretches are drained first. One test starts from a fresh town, the other from a saved
 * one whose purchases are already made, so its clicks upgrade.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/ui/Button.h"
#include "game/core/GameManager.h"
#include "game/stars/Star.h"
#include "TownFixture.h"

namespace {

using testing_town::TownFixture;

/// What the town played since the last call, coins left out (the units earn all along).
class Heard {
 public:
  // Only a reference is kept, so the audio must outlive this object.
  explicit Heard(platform::CountingAudio& audio) : _audio(audio) { _audio.recordOrder = true; }
  std::vector<std::string> SinceLast() {
    std::vector<std::string> out;
    for (std::size_t i = _seen; i < _audio.heard.size(); ++i) {
      if (_audio.heard[i] != "coin") out.push_back(_audio.heard[i]);
    }
    // Coins are skipped in the result but still counted as seen, so the next call starts after
    // them.
    _seen = _audio.heard.size();
    return out;
  }

 private:
  platform::CountingAudio& _audio;
  std::size_t _seen = 0;
};

using Clips = std::vector<std::string>;

void Click(TownFixture& town, std::string_view path) {
  town.Get<engine::Button>(path).Click();
  town.driver.Step();
}

std::vector<game::Star*> LiveStars(engine::Scene& scene) {
  std::vector<game::Star*> out;
  for (const auto& o : scene.Objects()) {
    // Destroyed or inactive objects can still be in the scene's list, and a tap on such a star
    // would prove nothing.
    if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    if (auto* s = o->GetComponent<game::Star>()) out.push_back(s);
  }
  return out;
}

TEST(Sounds, AFreshTownPlaysEachMomentsSoundOnceAndACoinForEveryPayout) {
  TownFixture town;
  town.Begin();
  town.driver.RunFor(1.0);
  platform::CountingAudio& audio = town.driver.Audio();
  EXPECT_EQ(audio.Total(), 0) << "starting the town is silent";
  Heard heard(audio);

  Click(town, "Canvas/Bottom/Row/LawnmowerButton/Question");
  town.driver.RunFor(0.5);
  EXPECT_EQ(heard.SinceLast(), Clips{"purchase"}) << "the lawnmower bought";

  town.Grant(1e6);
  Click(town, "Canvas/LotButtons/Lot0");
  EXPECT_EQ(heard.SinceLast(), Clips{"purchase"}) << "a lot bought";

  // Until the van's cooldown is over, at long frames and with the boost held on the open town:
  // every payout of a unit is one coin, and nothing else changes the money meanwhile.
  int payouts = 0;
  // The key lets Remove find this entry again. It has to be removed before the test ends, because
  // town outlives payouts and the lambda refers to that local.
  auto counting = engine::Delegate<void()>::Keyed(&payouts, [&payouts] { ++payouts; });
  town.Game().OnMoneyUpdate.Add(counting);
  // Read right where the counting starts, so both tallies cover the same frames.
  const int coinsBefore = audio.Count("coin");
  const glm::vec2 openTown(120.0f, 380.0f);
  town.driver.Down(openTown);
  // Each frame now spans eight fixed steps, so several payouts can fall into one frame and each
  // still needs its own coin.
  town.driver.SetDeltaTime(8 * engine::Scene::kFixedStep);
  town.driver.RunFor(151.0);
  town.driver.SetDeltaTime(0.02f);
  town.driver.Up(openTown);
  town.driver.Step();
  town.Game().OnMoneyUpdate.Remove(counting);
  EXPECT_GT(payouts, 3);
  EXPECT_EQ(audio.Count("coin") - coinsBefore, payouts);

  // The lot's star: a tap on it picks it up, with its sound at once.
  std::vector<game::Star*> stars = LiveStars(town.scene);
  ASSERT_FALSE(stars.empty());
  // Discards what sounded during the long run, leaving only the tap to be compared.
  heard.SinceLast();
  const engine::Camera* camera = engine::Camera::Main(town.scene);
  town.driver.Tap(glm::vec2(camera->WorldToScreenPoint(stars.front()->GetTransform().Position())));
  town.driver.Step(2);
  EXPECT_EQ(heard.SinceLast(), Clips{"star"});

  Click(town, "Canvas/VanButton");
  EXPECT_EQ(heard.SinceLast(), Clips{"horn"}) << "the van sets off";
  const int coins = audio.Count("coin");
  town.driver.RunFor(3.0);
  EXPECT_GT(audio.Count("coin"), coins) << "the van's payouts ring too";
}

TEST(Sounds, UpgradesOfLotsUnitsAndTheMonumentLevelUpAndLoadingIsSilent) {
  std::string levels;
  // Joins sixteen ones with commas. With the lots at level 1, a click on Lot0 upgrades it and
  // plays levelup, where an unbought lot plays purchase.
  for (int i = 0; i < 16; ++i) levels += (i > 0 ? ",1" : "1");
  TownFixture town({{"GameData", R"({"money":1e9,"stars":50,"centralObjectLevel":0,"segmentsLevels":[)" + levels + "]}"},
                    {"Lawnmower", R"({"position":0.25,"level":1})"}});
  town.Begin();
  town.driver.RunFor(1.0);
  platform::CountingAudio& audio = town.driver.Audio();
  Heard heard(audio);
  EXPECT_EQ(heard.SinceLast(), Clips{}) << "loading a saved town plays nothing";

  struct Case {
    const char* button;
    const char* what;
  };
  const Case cases[] = {{"Canvas/LotButtons/Lot0", "a lot upgraded"},
                        {"Canvas/Bottom/Row/LawnmowerButton/Upgrade", "the lawnmower's next level"},
                        {"Canvas/MonumentButton", "a monument level"}};
  for (const Case& c : cases) {
    // Gives the previous case time to finish; the drain after it drops any late clip.
    town.driver.RunFor(3.0);
    heard.SinceLast();
    Click(town, c.button);
    EXPECT_EQ(heard.SinceLast(), Clips{"levelup"}) << c.what;
  }
}

}  // namespace
