#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/neighbourhood/HousePlot.h"
#include "game/neighbourhood/Segment.h"
#include "game/stars/Star.h"
#include "game/stars/StarsController.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/ui/VanButton.h"
#include "game/neighbourhood/Passenger.h"
#include "game/units/Unit.h"
#include "game/units/Van.h"
#include "GameFixture.h"

namespace testing_town {

/// The lawnmower as the lots see it: only its level matters.
class StubMower final : public game::Unit {
 public:
  std::string_view KindName() const override { return "Lawnmower"; }
  double GetMod() const override { return 1.0; }
  // Sets the level directly: this body checks no price and takes no money.
  void Buy() { _level = 1; }

 protected:
  void UpdatePrice() override {}
  void UpdateIncome() override {}
};

/// A saved lawnmower record at level 1, so the purchase chains are open from the start.
inline engine::MemoryStore::Records::value_type BoughtMower() {
  // The key has to equal the text StubMower::KindName returns, because a unit's record is stored
  // under its kind name.
  return {"Lawnmower", R"({"position":0.0,"level":1})"};
}

/// A game record with the given lot levels.
inline engine::MemoryStore::Records::value_type SavedLots(const std::vector<int>& levels) {
  std::string text = R"({"money":0,"stars":0,"centralObjectLevel":0,"segmentsLevels":[)";
  // A comma goes in front of each level but the first: {1, 0, 2} becomes 1,0,2 and an empty list
  // leaves the valid empty array [].
  for (std::size_t i = 0; i < levels.size(); ++i) text += (i > 0 ? "," : "") + std::to_string(levels[i]);
  return {"GameData", text + "]}"};
}

/// One lot as the scene lays it out: the `Segment`, the mesh renderer and filter on the lot's
/// object; porch, button point, plot and star spawner as its children; the button on the
/// interface side.
struct Lot {
  game::Segment* segment = nullptr;
  // Stays null for a lot past the town's buttonCount. ButtonTransform and Town::ForceClick
  // dereference it, so they may only be used on lots that have a button.
  game::HouseButton* button = nullptr;
  engine::MeshRenderer* renderer = nullptr;
  engine::MeshFilter* filter = nullptr;
  game::HousePlot* plot = nullptr;
  game::StarsController* stars = nullptr;
  engine::Transform* porch = nullptr;
  engine::Transform* fence = nullptr;  // first decoration set
  engine::Transform* tree = nullptr;   // second decoration set
  engine::MeshRenderer* house = nullptr;
  // Kept here as well as in the renderer's list, so a test can still compare against them after
  // the game has put other materials there.
  engine::MaterialRef wall, roof;      // the renderer's own materials
  engine::MaterialRef houseMaterial;   // the plot house's material before the upgrade

  engine::Transform& ButtonTransform() const { return button->GetTransform(); }
};

/// Lot prices of the town: buy 10, 20, 30, ...; upgrade 100, 200, 300, ...
inline double BuyPrice(int index) { return 10.0 * (index + 1); }
// Index 0 gives 100 and index 2 gives 300, ten times the buy price of the same lot.
inline double UpgradePrice(int index) { return 100.0 * (index + 1); }

/// A town of `lotCount` lots around the game's core objects, with a stub lawnmower, the van and
/// its button, and a pool of two passengers. `presets` gives the lots' designer levels (0 when
/// left out); `buttonCount` < `lotCount` leaves the last lots without a button.
class Town : public GameFixture {
 public:
  Town(int lotCount, engine::MemoryStore::Records saved = {}, std::vector<int> presets = {}, int buttonCount = -1)
      : GameFixture(std::move(saved)) {
    auto settings = TestSettings();
    settings->baseMoney = 0.0;
    settings->baseStars = 0;
    settings->housesBuyPrices.clear();
    settings->housesUpgradePrices.clear();
    for (int i = 0; i < lotCount; ++i) {
      settings->housesBuyPrices.push_back(static_cast<float>(BuyPrice(i)));
      settings->housesUpgradePrices.push_back(static_cast<float>(UpgradePrice(i)));
    }
    game::Settings::Use(*scene, std::move(settings));

    boughtMesh = std::make_shared<engine::Mesh>(engine::Mesh{"House", {{}, {}}});
    emptyMesh = engine::Mesh::Primitive(engine::Shape::Plane);
    boughtMaterial = std::make_shared<engine::Material>(engine::Material{"Bought", glm::vec4(0, 0, 1, 1)});
    upgradeMaterial = std::make_shared<engine::Material>(engine::Material{"Upgraded", glm::vec4(1, 1, 0, 1)});

    mower = &scene->CreateObject("Lawnmower").AddComponent<StubMower>();
    // The chain of four, of which only the first unit is in this town.
    units->chain = {mower, nullptr, nullptr, nullptr};
    engine::WorldObject& vanObject = scene->CreateObject("Van");
    vanObject.SetActive(false);
    units->van = &vanObject.AddComponent<game::Van>();
    engine::WorldObject& vanButtonObject = scene->CreateObject("VanButton");
    vanButtonObject.AddComponent<engine::RectTransform>();
    vanButtonObject.AddComponent<engine::Image>();
    vanButtonObject.AddComponent<engine::Button>();
    vanButton = &vanButtonObject.AddComponent<game::VanButton>();
    panel->vanButton = vanButton;

    for (int i = 0; i < 2; ++i) {
      engine::WorldObject& p = scene->CreateObject("Passenger" + std::to_string(i));
      p.SetActive(false);
      map->passengers.push_back(&p.AddComponent<game::Passenger>());
    }

    starTemplate = &scene->CreateObject("Star");
    starTemplate->SetActive(false);
    starTemplate->AddComponent<game::Star>();

    engine::WorldObject& lotsRoot = scene->CreateObject("Lots");
    engine::WorldObject& canvas = scene->CreateObject("Canvas");
    canvas.AddComponent<engine::RectTransform>();
    if (buttonCount < 0) buttonCount = lotCount;
    for (int i = 0; i < lotCount; ++i) {
      const int preset = static_cast<std::size_t>(i) < presets.size() ? presets[static_cast<std::size_t>(i)] : 0;
      lots.push_back(MakeLot(i, preset, lotsRoot, i < buttonCount ? &canvas : nullptr));
    }
  }

  /// Wakes the scene and runs the first frame (the load).
  void Start() {
    Begin();
    Step();
  }

  /// Stars thrown so far: the live clones of the star template.
  int StarsThrown() const {
    int n = 0;
    // Adds 1 for each object that carries a Star and is not the template. It looks at the objects
    // present now, so it is a momentary count and not a running total.
    for (const auto& o : scene->Objects()) n += o.get() != starTemplate && o->GetComponent<game::Star>() != nullptr;
    return n;
  }
  const Lot& operator[](int lot) const { return lots[static_cast<std::size_t>(lot)]; }

  /// Clicks a lot's button as the player would, whatever state it shows.
  void ForceClick(int lot) {
    engine::Button& element = *lots[static_cast<std::size_t>(lot)].button->ClickTarget();
    // Forced on so that a button the game has disabled, for want of money for instance, still
    // takes the click. The flag is not put back, so a later check sees the forced value unless the
    // game has set it again.
    element.SetInteractable(true);
    element.Click();
  }

  std::vector<Lot> lots;
  StubMower* mower = nullptr;
  game::VanButton* vanButton = nullptr;
  engine::MeshRef emptyMesh, boughtMesh;
  engine::MaterialRef boughtMaterial, upgradeMaterial;
  engine::WorldObject* starTemplate = nullptr;

 private:
  Lot MakeLot(int i, int preset, engine::WorldObject& root, engine::WorldObject* canvas) {
    Lot lot;
    const std::string name = "Lot" + std::to_string(i);
    engine::WorldObject& o = scene->CreateObject(name, &root);
    // Lots stand 10 units apart along x, so lot 2 is at x = 20 under the root.
    o.GetTransform().SetLocalPosition({10.0f * static_cast<float>(i), 0.0f, 0.0f});
    lot.filter = &o.AddComponent<engine::MeshFilter>();
    lot.renderer = &o.AddComponent<engine::MeshRenderer>();
    // Each lot gets its own wall and roof materials, unlike the shared bought and upgrade
    // materials, so a change on one lot cannot show up on its neighbours.
    lot.wall = std::make_shared<engine::Material>(engine::Material{"Wall", glm::vec4(1, 0, 0, 1)});
    lot.roof = std::make_shared<engine::Material>(engine::Material{"Roof", glm::vec4(0, 1, 0, 1)});
    lot.renderer->materials = {lot.wall, lot.roof};
    lot.segment = &o.AddComponent<game::Segment>();

    engine::WorldObject& porch = scene->CreateObject("Porch", &o);
    // An offset and a quarter turn make the porch's pose differ from the lot's own, so a test
    // notices when the wrong transform is used.
    porch.GetTransform().SetLocalPosition({1.0f, 0.0f, 2.0f});
    porch.GetTransform().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
    lot.porch = &porch.GetTransform();
    engine::WorldObject& buttonPoint = scene->CreateObject("ButtonPoint", &o);
    buttonPoint.GetTransform().SetLocalPosition({0.0f, 3.0f, 0.0f});

    engine::WorldObject& plot = scene->CreateObject("Plot", &o);
    lot.plot = &plot.AddComponent<game::HousePlot>();
    lot.fence = &Decoration("Fence", plot);
    lot.tree = &Decoration("Tree", plot);
    lot.plot->level1 = {lot.fence};
    lot.plot->level2 = {lot.tree};
    engine::WorldObject& house = scene->CreateObject("House", &plot);
    lot.house = &house.AddComponent<engine::MeshRenderer>();
    lot.houseMaterial = std::make_shared<engine::Material>(engine::Material{"HouseWall", glm::vec4(1)});
    lot.house->materials = {lot.houseMaterial};
    lot.plot->house = lot.house;
    lot.plot->upgradeMaterial = upgradeMaterial;
    lot.stars = &scene->CreateObject("Stars", &o).AddComponent<game::StarsController>();
    lot.stars->starPrefab = starTemplate->GetComponent<game::Star>();

    game::Segment& s = *lot.segment;
    s.level = preset;
    // The counts vary by lot and by purchase: lot 0 has 3 and 7, lot 1 has 4 and 8. Within a lot
    // the two differ by 4, so the number of stars tells which purchase threw them.
    s.buyStarsCount = 3 + i;
    s.upgradeStarsCount = 7 + i;
    s.porchPoint = lot.porch;
    s.buttonPoint = &buttonPoint.GetTransform();
    s.mesh = lot.renderer;
    s.filter = lot.filter;
    s.emptyMesh = emptyMesh;
    s.boughtMesh = boughtMesh;
    s.plot = lot.plot;
    s.starsController = lot.stars;
    s.boughtMaterial = boughtMaterial;
    // Lots join the map in index order, also those without a button, so this list can be longer
    // than the button list.
    map->segments.push_back(&s);

    if (canvas != nullptr) {
      lot.button = &MakeButton("Button" + std::to_string(i), *canvas);
      map->buttons.push_back(lot.button);
    }
    return lot;
  }

  // A decoration starts hidden in two ways, inactive and at scale 0, so a test can observe both
  // its activation and its growth.
  engine::Transform& Decoration(const std::string& name, engine::WorldObject& parent) {
    engine::WorldObject& d = scene->CreateObject(name, &parent);
    d.SetActive(false);
    d.GetTransform().SetLocalScale(glm::vec3(0.0f));
    return d.GetTransform();
  }

  game::HouseButton& MakeButton(const std::string& name, engine::WorldObject& canvas) {
    engine::WorldObject& b = scene->CreateObject(name, &canvas);
    b.SetActive(false);
    b.AddComponent<engine::RectTransform>();
    b.AddComponent<engine::Image>();
    b.AddComponent<engine::Button>();
    game::HouseButton& button = b.AddComponent<game::HouseButton>();
    // Creates a child under the button with a rectangle already on it. The callers below add a
    // label or keep the rectangle, as the button's fields require.
    auto child = [&](const char* childName) -> engine::WorldObject& {
      engine::WorldObject& c = scene->CreateObject(childName, &b);
      c.AddComponent<engine::RectTransform>();
      return c;
    };
    button.buyIcon = child("BuyIcon").GetComponent<engine::RectTransform>();
    engine::WorldObject& upgrade = child("UpgradeIcon");
    // Only the upgrade icon is shrunk to nothing, so a new button starts out showing its buy side.
    upgrade.GetTransform().SetLocalScale(glm::vec3(0.0f));
    button.upgradeIcon = upgrade.GetComponent<engine::RectTransform>();
    button.priceText = &child("Price").AddComponent<engine::Label>();
    button.descriptionText = &child("Caption").AddComponent<engine::Label>();
    return button;
  }
};

/// Counts bounces of a rectangle at rest at scale 1 over `frames` frames: each rise above 1.05.
inline int CountBounces(platform::FrameDriver& driver, const engine::Transform& rect, int frames) {
  int bounces = 0;
  // Read before the first step, so a rise already under way on entry is not counted. Only a change
  // from not above to above adds one: after a start at 1.0, the scales 1.1, 1.2, 1.0, 1.1 give two
  // bounces.
  bool above = rect.LocalScale().x > 1.05f;
  for (int i = 0; i < frames; ++i) {
    driver.Step();
    const bool now = rect.LocalScale().x > 1.05f;
    if (now && !above) ++bounces;
    above = now;
  }
  return bounces;
}

}  // namespace testing_town
