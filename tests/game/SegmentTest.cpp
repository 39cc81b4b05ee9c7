/*
 * Drives neighbourhood lots through loading, purchase and upgrade, and checks what each step does
 * to the money, level, mesh, materials, decorations and button. Most tests build a `Town` from
 * saved records, start it, add money, run frames until the button has settled, click it and read
 * the state back. One test loads a lot from scene text instead, and the plot tests drive a
 * `HousePlot` alone in a small scene. Money is added after the start, and a button is given time
 * to pop in before it is expected to take a click.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/DataError.h"
#include "engine/core/Delegate.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "game/town/Registration.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/neighbourhood/HousePlot.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/neighbourhood/HouseButton.h"
#include "platform/headless/FrameDriver.h"
#include "NeighbourhoodFixture.h"

namespace {

using testing_town::BoughtMower;
using testing_town::BuyPrice;
using testing_town::CountBounces;
using testing_town::SavedLots;
using testing_town::Town;
using testing_town::UpgradePrice;

/// Listens to `Segment::OnBuyUpgrade` for the length of a test, noting the money at each raise.
class BuyUpgradeSpy {
 public:
  // The delegate is keyed by this spy and kept, so the destructor removes exactly what was added
  // here. The lambda holds a reference to the town, which must therefore outlive the spy.
  explicit BuyUpgradeSpy(const Town& town)
      : _scene(town.scene.get()),
        _listener(engine::Delegate<void()>::Keyed(this, [this, &town] { moneyAtRaise.push_back(town.manager->Money()); })) {
    game::Segment::OnBuyUpgrade(*town.scene).Add(_listener);
  }
  // Reaches into the town's scene, so that scene must still exist. Locals die in reverse order, so
  // a spy declared after its town is gone first.
  ~BuyUpgradeSpy() { game::Segment::OnBuyUpgrade(*_scene).Remove(_listener); }
  // One entry per raise: the size counts the raises, and each value tells whether the price had
  // been taken yet.
  std::vector<double> moneyAtRaise;

 private:
  engine::Scene* _scene;
  engine::Delegate<void()> _listener;
};

/// Every slot holds its own copy with `colour`, none of them `original`.
void ExpectOwnCopies(const engine::MeshRenderer& renderer, const engine::MaterialRef& original, glm::vec4 colour) {
  // Guards the indexing below. A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(renderer.Materials().size(), 2u);
  // These compare pointers, not colours: two slots sharing one copy would fail here even though
  // they look the same.
  EXPECT_NE(renderer.Materials()[0], renderer.Materials()[1]);
  for (const engine::MaterialRef& m : renderer.Materials()) {
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, original);
    EXPECT_EQ(m->color, colour);
  }
}

// Follows one click through its whole effect. The event is raised while the full sum is still
// there, then the price goes and the level rises to 1.
TEST(SegmentPurchase, TakesThePriceThenBuysThrowsStarsAndReprices) {
  struct Case {
    int lot;
    const char* caption;
    bool vanOn;
  };
  // Lot 0 turns the van on and has a name on its caption's second line; lot 1 stands for a lot
  // with neither.
  for (const Case c : {Case{0, "Upgrade\nHouse", true}, Case{1, "Upgrade\n\n", false}}) {
    Town town(3, {BoughtMower()});
    town.Start();
    // The extra 5 is what must remain, which tells a subtracted price from money merely reset to
    // zero.
    town.manager->AddMoney(BuyPrice(c.lot) + 5);
    // Long enough for the button to finish its pop-in and accept clicks.
    town.driver->RunFor(0.6);
    const testing_town::Lot& lot = town[c.lot];
    ASSERT_TRUE(lot.button->ClickTarget()->Interactable());

    BuyUpgradeSpy spy(town);
    lot.button->ClickTarget()->Click();
    EXPECT_EQ(spy.moneyAtRaise, std::vector<double>{BuyPrice(c.lot) + 5}) << "raised once, before the price is taken";
    EXPECT_EQ(town.manager->Money(), 5.0);
    EXPECT_EQ(lot.segment->Level(), 1);
    EXPECT_EQ(town.StarsThrown(), lot.segment->buyStarsCount);
    EXPECT_EQ(lot.button->Price(), UpgradePrice(c.lot));
    // The label drops the fraction of the price: 150.0 would read "150 $".
    EXPECT_EQ(lot.button->priceText->Text(), std::to_string(static_cast<int>(UpgradePrice(c.lot))) + " $");
    EXPECT_EQ(lot.button->descriptionText->Text(), c.caption);
    EXPECT_EQ(town.vanButton->IsActive(), c.vanOn) << "lot " << c.lot;
    EXPECT_EQ(lot.filter->GetMesh(), town.boughtMesh);
    EXPECT_EQ(lot.renderer->Object().Tag(), "Segment");
    ExpectOwnCopies(*lot.renderer, town.boughtMaterial, town.boughtMaterial->color);
    // The fence belongs to the first decoration set and appears on purchase; the tree has to wait
    // for the upgrade.
    EXPECT_TRUE(lot.fence->Object().ActiveSelf());
    EXPECT_FALSE(lot.tree->Object().ActiveSelf());
    EXPECT_EQ(town.map->boughtSegments, std::vector<game::Segment*>{lot.segment});
    EXPECT_EQ(town.saveManager->GetSegmentLevel(c.lot), 1) << "saved";

    // The upgrade is not open yet: the next frame hides the button.
    town.Step();
    // `IsActive` turns false as soon as hiding begins, while the object itself may stay active
    // until it has shrunk. The second check therefore waits another 0.15 seconds.
    EXPECT_FALSE(lot.button->IsActive());
    town.driver->RunFor(0.15);
    EXPECT_FALSE(lot.button->Object().ActiveSelf());
  }
}

TEST(SegmentPurchase, ABuyDuringThePopInStillLetsTheButtonHide) {
  // The saved 50 covers lot 0's price, so no money has to be added and the button can be clicked
  // early.
  Town town(2, {BoughtMower(), {"GameData", R"({"money":50})"}});
  town.Start();
  // Only 0.1 seconds in, the button is still growing, so the hide has to take over from a running
  // pop-in.
  town.driver->RunFor(0.1);
  ASSERT_TRUE(town[0].button->IsActive());
  town[0].button->ClickTarget()->Click();
  // Without a completed purchase the button would have no reason to hide, and the checks below
  // would mean nothing.
  ASSERT_EQ(town[0].segment->Level(), 1);
  town.Step();
  EXPECT_FALSE(town[0].button->IsActive());
  town.driver->RunFor(0.15);
  EXPECT_FALSE(town[0].button->Object().ActiveSelf());
}

TEST(SegmentUpgrade, TakesTheUpgradePriceAndHidesTheButtonForGood) {
  // Eight lots at level 1 are what opens upgrades; the ninth stays empty so that the town is not
  // complete.
  Town town(9, {SavedLots({1, 1, 1, 1, 1, 1, 1, 1, 0}), BoughtMower()});
  town.Start();
  // Exactly the price, so the test also covers the boundary where money equals price and nothing
  // is left.
  town.manager->AddMoney(UpgradePrice(0));
  town.driver->RunFor(0.6);
  const testing_town::Lot& lot = town[0];
  ASSERT_TRUE(lot.button->IsActive());
  EXPECT_EQ(lot.button->descriptionText->Text(), "Upgrade\nHouse") << "restored with its caption";
  ASSERT_TRUE(lot.button->ClickTarget()->Interactable());

  BuyUpgradeSpy spy(town);
  lot.button->ClickTarget()->Click();
  EXPECT_EQ(spy.moneyAtRaise.size(), 1u);
  EXPECT_EQ(town.manager->Money(), 0.0);
  EXPECT_EQ(lot.segment->Level(), 2);
  EXPECT_EQ(town.map->UpgradedCount(), 1);
  EXPECT_EQ(town.StarsThrown(), lot.segment->upgradeStarsCount);
  EXPECT_TRUE(lot.tree->Object().ActiveSelf());
  // The house ends with a third material: neither its old one nor the shared upgrade material, but
  // a copy with the latter's colour.
  EXPECT_NE(lot.house->GetMaterial(), lot.houseMaterial);
  EXPECT_NE(lot.house->GetMaterial(), town.upgradeMaterial);
  EXPECT_EQ(lot.house->GetMaterial()->color, town.upgradeMaterial->color);
  EXPECT_FALSE(lot.button->IsActive());

  // A second click while the button is still shrinking changes nothing and keeps the hide.
  town.manager->AddMoney(1000.0);
  // Taken just before the second click, so vibrations from the purchase itself are not counted.
  const int haptics = town.driver->Haptics().light;
  lot.button->ClickTarget()->Click();
  EXPECT_EQ(town.manager->Money(), 1000.0);
  EXPECT_EQ(town.driver->Haptics().light, haptics);
  EXPECT_EQ(spy.moneyAtRaise.size(), 1u);
  town.driver->RunFor(0.15);
  EXPECT_FALSE(lot.button->Object().ActiveSelf());
  // A further second gives a later refresh the chance to show the button again, which must not
  // happen.
  town.driver->RunFor(1.0);
  EXPECT_FALSE(lot.button->Object().ActiveSelf()) << "hidden for good";
  EXPECT_TRUE(town[1].button->IsActive()) << "the next upgrade of the chain opened";
}

TEST(SegmentButton, ShownGreyedUntilAffordableThenBouncesOnce) {
  Town town(2, {BoughtMower()});
  town.Start();
  town.driver->RunFor(0.6);
  const testing_town::Lot& lot = town[0];
  ASSERT_TRUE(lot.button->IsActive());
  EXPECT_FALSE(lot.button->ClickTarget()->Interactable());
  // The scale has settled at 1 before bounces are counted, so the pop-in's growth is not mistaken
  // for one.
  EXPECT_EQ(lot.button->GetTransform().LocalScale(), glm::vec3(1.0f));

  // One short of the price: the button must neither bounce nor open. The final 1.0 brings the
  // money exactly to the price, which already counts as affordable.
  town.manager->AddMoney(BuyPrice(0) - 1.0);
  EXPECT_EQ(CountBounces(*town.driver, lot.ButtonTransform(), 25), 0);
  EXPECT_FALSE(lot.button->ClickTarget()->Interactable());
  town.manager->AddMoney(1.0);
  EXPECT_EQ(CountBounces(*town.driver, lot.ButtonTransform(), 50), 1);
  EXPECT_TRUE(lot.button->ClickTarget()->Interactable());
  EXPECT_EQ(lot.segment->Level(), 0) << "affordable is not bought";
}

// A refused click must leave no trace at all: no money taken, no level gained, no new price, no
// stars and no event.
TEST(SegmentButton, AClickOnAClosedOrUnaffordableStepChangesNothing) {
  struct Case {
    const char* what;
    engine::MemoryStore::Records saved;
    double money;
  };
  // Each case blocks lot 0's next step in its own way. The third starts at level 1, so its next
  // step is an upgrade, and one built lot is too few to open it.
  const std::vector<Case> cases = {
      {"a purchase before the lawnmower", {}, 1000.0},
      {"an unaffordable purchase", {BoughtMower()}, BuyPrice(0) - 1.0},
      {"an upgrade before eight lots", {SavedLots({1, 0}), BoughtMower()}, 1000.0},
  };
  for (const Case& c : cases) {
    Town town(2, c.saved);
    town.Start();
    town.manager->AddMoney(c.money);
    town.driver->RunFor(0.6);
    // Read rather than assumed, because the cases start at different levels.
    const int level = town[0].segment->Level();
    const std::string price = town[0].button->priceText->Text();
    // The price text was read before this call, so the comparison below covers both the showing
    // and the click.
    town[0].button->ShowButton(nullptr);
    BuyUpgradeSpy spy(town);
    town.ForceClick(0);
    EXPECT_EQ(town.manager->Money(), c.money) << c.what;
    EXPECT_EQ(town[0].segment->Level(), level) << c.what;
    EXPECT_EQ(town[0].button->priceText->Text(), price) << c.what;
    EXPECT_EQ(town.StarsThrown(), 0) << c.what;
    EXPECT_TRUE(spy.moneyAtRaise.empty()) << c.what;
  }
}

TEST(SegmentLoad, LotZeroAtLevelOneOrTwoTurnsTheVanOn) {
  struct Case {
    std::vector<int> levels;
    bool vanOn;
  };
  // The pair {0, 1} shows that lot 0 itself matters, not the number of lots built.
  for (const Case& c : {Case{{0, 0}, false}, Case{{1, 0}, true}, Case{{2, 0}, true}, Case{{0, 1}, false}}) {
    Town town(2, {SavedLots(c.levels)});
    town.Start();
    // Read straight after the start, so the van must already be right on load, with no purchase
    // involved.
    EXPECT_EQ(town.vanButton->IsActive(), c.vanOn) << c.levels[0] << ", " << c.levels[1];
  }
}

// An empty lot beside a bought one: the first must look untouched, yet its renderer must already
// hold private copies of its wall and roof materials.
TEST(SegmentLoad, LevelZeroLeavesTheLotEmptyWithItsOwnMaterialCopies) {
  Town town(2, {SavedLots({0, 1})});
  town.Start();
  town.driver->RunFor(0.6);
  const testing_town::Lot& empty = town[0];
  EXPECT_EQ(empty.segment->Level(), 0);
  EXPECT_EQ(empty.filter->GetMesh(), town.emptyMesh);
  EXPECT_EQ(empty.renderer->Object().Tag(), "Untagged");
  EXPECT_FALSE(empty.fence->Object().ActiveSelf());
  EXPECT_FALSE(empty.tree->Object().ActiveSelf());
  // Same pointer, unlike the lot's renderer below: the house keeps its original material until it
  // is upgraded.
  EXPECT_EQ(empty.house->GetMaterial(), empty.houseMaterial);
  ASSERT_EQ(empty.renderer->Materials().size(), 2u);
  EXPECT_NE(empty.renderer->Materials()[0], empty.wall);
  EXPECT_EQ(empty.renderer->Materials()[0]->color, empty.wall->color);
  EXPECT_NE(empty.renderer->Materials()[1], empty.roof);
  EXPECT_EQ(empty.renderer->Materials()[1]->color, empty.roof->color);
  EXPECT_EQ(empty.button->descriptionText->Text(), "");

  // Copies are independent: changing one lot's material changes nothing else.
  const testing_town::Lot& bought = town[1];
  ExpectOwnCopies(*bought.renderer, town.boughtMaterial, town.boughtMaterial->color);
  // Repaints one slot only. The other slot and the shared source must both stay blue.
  bought.renderer->Materials()[0]->color = glm::vec4(0.5f);
  EXPECT_EQ(bought.renderer->Materials()[1]->color, town.boughtMaterial->color);
  // Compared with a literal, since the line above would still pass if the slot and its source had
  // changed together.
  EXPECT_EQ(town.boughtMaterial->color, glm::vec4(0, 0, 1, 1));
  empty.renderer->Materials()[0]->color = glm::vec4(0.5f);
  EXPECT_EQ(empty.wall->color, glm::vec4(1, 0, 0, 1));
}

/// One lot as scene data: the lot's own object carries the `Segment` with its mesh filter and
/// renderer; porch, button point, plot and star spawner are its children; the button lives on
/// the canvas.
constexpr const char* kLotScene = R"({
  "materials": {"Wall": {"color": "#FF0000"}, "Bought": {"color": "#0000FF"}, "Gold": {"color": "#FFFF00"}},
  "meshes": {"House": {"submeshes": [[{"shape": "box"}], [{"shape": "wedge", "position": [0, 1, 0]}]]}},
  "objects": [
    {"name": "Save", "components": [{"type": "SaveManager"}]},
    {"name": "Map", "components": [{"type": "MapController", "segments": ["/Lots/Lot0"], "buttons": ["/Canvas/Button0"],
        "passengers": []}]},
    {"name": "Lots", "children": [
      {"name": "Lot0", "components": [
         {"type": "MeshFilter", "mesh": "plane"}, {"type": "MeshRenderer", "materials": ["Wall", "Wall"]},
         {"type": "Segment", "level": 1, "buyStarsCount": 2, "upgradeStarsCount": 4, "porchPoint": "Porch",
          "buttonPoint": "ButtonPoint", "mesh": ".", "filter": ".", "emptyMesh": "plane", "boughtMesh": "House",
          "plot": "Plot", "starsController": "Stars", "boughtMaterial": "Bought"}],
       "children": [
         {"name": "Porch", "position": [1, 0, 2]},
         {"name": "ButtonPoint", "position": [0, 3, 0]},
         {"name": "Plot", "components": [{"type": "HousePlot", "level1": ["Fence"], "level2": [], "house": "House",
             "upgradeMaterial": "Gold"}],
          "children": [
            {"name": "Fence", "active": false, "scale": [0, 0, 0]},
            {"name": "House", "components": [{"type": "MeshRenderer", "materials": ["Wall"]}]}]},
         {"name": "Stars", "components": [{"type": "StarsController"}]}]}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}], "children": [
      {"name": "Button0", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"},
          {"type": "HouseButton", "buyIcon": "Buy", "upgradeIcon": "Upgrade", "priceText": "Price",
           "descriptionText": "Caption"}],
       "children": [
         {"name": "Buy", "components": [{"type": "RectTransform"}]},
         {"name": "Upgrade", "scale": [0, 0, 0], "components": [{"type": "RectTransform"}]},
         {"name": "Price", "components": [{"type": "RectTransform"}, {"type": "Label"}]},
         {"name": "Caption", "components": [{"type": "RectTransform"}, {"type": "Label"}]}]}]}
  ]
})";

TEST(SegmentScene, APresetLotLoadsFromSceneDataAndIsBoughtByTheMap) {
  // The scene text names its components by type, so they are registered before anything is loaded.
  game::RegisterComponents();
  {
    // The block ends this scene before the failing load below begins.
    engine::Scene scene;
    // Attached before loading; `Validate` later reads the settings back through the scene.
    game::Settings::Use(scene, testing_town::TestSettings());
    engine::SceneLoader::LoadText(scene, kLotScene, "lot.json");
    scene.Begin();
    game::MapController& map = *scene.Find("Map")->GetComponent<game::MapController>();
    map.LoadData(*scene.Find("Save")->GetComponent<game::SaveManager>());
    // No saved levels are supplied, so the count of 1 comes from the `level` written in the scene
    // text.
    EXPECT_EQ(map.BoughtCount(), 1);
    EXPECT_EQ(scene.Find("Lots/Lot0")->Tag(), "Segment");
    // The text has the fence inactive and at scale zero, so being active proves that the first
    // decoration set was spawned.
    EXPECT_TRUE(scene.Find("Lots/Lot0/Plot/Fence")->ActiveSelf());
    const auto& renderer = *scene.Find("Lots/Lot0")->GetComponent<engine::MeshRenderer>();
    // Both slots start as red "Wall" in the text; blue is the bought material.
    EXPECT_EQ(renderer.Materials()[1]->color, glm::vec4(0, 0, 1, 1));
    EXPECT_EQ(scene.Find("Canvas/Button0/Caption")->GetComponent<engine::Label>()->Text(), "Upgrade\nHouse");
    // The text leaves `passengers` empty, so exactly this complaint is due. A broken reference
    // reported elsewhere would add an entry and fail the comparison.
    EXPECT_EQ(map.Validate(game::Settings::Of(scene)),
              std::vector<std::string>{"passengers has 0 entries, the taxi needs 2"});
  }
  engine::Scene bad;
  try {
    std::string text = kLotScene;
    // The leading comma is part of the match, so the text stays valid JSON once the field is cut.
    // If the scene text is reworded and this no longer matches, `erase` throws a different
    // exception and the test fails.
    const std::string field = R"(, "boughtMaterial": "Bought")";
    text.erase(text.find(field), field.size());
    engine::SceneLoader::LoadText(bad, text, "lot.json");
    ADD_FAILURE() << "a lot without its bought material loaded";
  } catch (const engine::DataError& e) {
    // The message must name the object's path, the component and the field, so that a scene's
    // author can find the mistake.
    EXPECT_NE(std::string(e.what()).find("Lots/Lot0: Segment.boughtMaterial: missing required field"), std::string::npos)
        << e.what();
  }
}

/// A plot with one decoration in each set and a house, in a scene of its own.
class PlotScene {
 public:
  // The second decoration is created even when its set stays empty, so a test can check that it
  // remains hidden.
  explicit PlotScene(bool secondSetEmpty = false) {
    engine::WorldObject& o = scene.CreateObject("Plot");
    plot = &o.AddComponent<game::HousePlot>();
    // Walks the addresses of the two members, so that each pass fills in one of them.
    for (engine::Transform** d : {&first, &second}) {
      engine::WorldObject& decoration = scene.CreateObject("Decoration", &o);
      // Starts hidden at scale zero, as the fence does in the scene text; spawning must both
      // activate it and grow it to 1.
      decoration.SetActive(false);
      decoration.GetTransform().SetLocalScale(glm::vec3(0.0f));
      *d = &decoration.GetTransform();
    }
    plot->level1 = {first};
    if (!secondSetEmpty) plot->level2 = {second};
    house = &scene.CreateObject("House", &o).AddComponent<engine::MeshRenderer>();
    houseMaterial = std::make_shared<engine::Material>(engine::Material{"Wall", glm::vec4(1)});
    house->materials = {houseMaterial};
    plot->house = house;
    plot->upgradeMaterial = std::make_shared<engine::Material>(engine::Material{"Gold", glm::vec4(1, 1, 0, 1)});
    scene.Begin();
  }

  engine::Scene scene;
  // Declared after `scene`, which it is constructed from; members are initialised in this order.
  platform::FrameDriver driver{scene, 0.02f};
  game::HousePlot* plot = nullptr;
  engine::Transform* first = nullptr;
  engine::Transform* second = nullptr;
  engine::MeshRenderer* house = nullptr;
  engine::MaterialRef houseMaterial;
};

TEST(HousePlot, EachSetGrowsInAndOnlyTheSecondChangesTheHouse) {
  struct Case {
    int set;
    bool firstShown, secondShown, newMaterial;
  };
  for (const Case c : {Case{0, true, false, false}, Case{1, false, true, true}}) {
    PlotScene p;
    // Spawning is asked of a plot that has not started yet, and must still work once frames run.
    ASSERT_FALSE(p.plot->HasStarted());
    p.plot->SpawnLevel(c.set);
    p.driver.RunFor(0.25);
    // Checked partway, at 0.25 seconds; by 0.55 seconds the scale must be exactly 1.
    EXPECT_GT((c.set == 0 ? p.first : p.second)->LocalScale().x, 0.5f) << "growing";
    p.driver.RunFor(0.3);
    // The sets are independent: spawning index 1 does not bring the first set along.
    EXPECT_EQ(p.first->Object().ActiveSelf(), c.firstShown) << c.set;
    EXPECT_EQ(p.second->Object().ActiveSelf(), c.secondShown) << c.set;
    EXPECT_EQ((c.set == 0 ? p.first : p.second)->LocalScale(), glm::vec3(1.0f));
    const engine::MaterialRef& now = p.house->GetMaterial();
    if (c.newMaterial) {
      EXPECT_NE(now, p.plot->upgradeMaterial) << "a copy, not the shared material";
      EXPECT_EQ(now->color, p.plot->upgradeMaterial->color);
    } else {
      EXPECT_EQ(now, p.houseMaterial);
    }
  }
}

TEST(HousePlot, AnEmptySecondSetOnlyChangesTheMaterial) {
  PlotScene p(true);
  // Here the plot has already had a frame, so this also covers spawning later in its life.
  p.driver.Step();
  p.plot->SpawnLevel(1);
  p.driver.RunFor(0.6);
  EXPECT_FALSE(p.first->Object().ActiveSelf());
  EXPECT_FALSE(p.second->Object().ActiveSelf());
  EXPECT_EQ(p.house->GetMaterial()->color, glm::vec4(1, 1, 0, 1));
}

}  // namespace
