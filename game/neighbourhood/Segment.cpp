/*
 * Takes a house lot from empty to bought to upgraded and keeps its price, button, mesh and
 * materials in step. Restoring and clicking share BuySegment and UpgradeSegment; the charge, the
 * stars and the save belong to the click alone. Each frame the lot compares whether its next step
 * is open with whether its button is shown, and leaves the check alone while a show or hide is
 * running. Index and button must be set before Init, which reads prices by index and may already
 * run the purchase step.
 */
#include "game/neighbourhood/Segment.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Transform.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/ui/RectTransform.h"
#include "game/camera/ScreenTools.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"
#include "game/neighbourhood/HousePlot.h"
#include "game/neighbourhood/MapController.h"
#include "game/stars/StarsController.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/core/Sounds.h"

namespace game {

namespace {

constexpr std::int32_t kBought = 1;
constexpr std::int32_t kUpgraded = 2;

std::string UpgradeCaption(std::int32_t index) { return std::string("Upgrade\n") + (index == 0 ? "House" : "\n"); }

// A null material stays null, so an empty slot remains empty.
engine::MaterialRef CopyOf(const engine::MaterialRef& material) {
  return material != nullptr ? material->Copy() : nullptr;
}

}  // namespace

void Segment::Describe(engine::FieldTable<Segment>& t) {
  t.Field("level", &Segment::level)
      .Field("buyStarsCount", &Segment::buyStarsCount)
      .Field("upgradeStarsCount", &Segment::upgradeStarsCount)
      .Field("porchPoint", &Segment::porchPoint)
      .Field("buttonPoint", &Segment::buttonPoint)
      .Field("mesh", &Segment::mesh)
      .Field("filter", &Segment::filter)
      .Field("emptyMesh", &Segment::emptyMesh)
      .Required()
      .Field("boughtMesh", &Segment::boughtMesh)
      .Required()
      .Field("plot", &Segment::plot)
      .Field("starsController", &Segment::starsController)
      .Field("boughtMaterial", &Segment::boughtMaterial)
      .Required()
      .Field("postFX", &Segment::postFX)
      .Optional();
}

void Segment::Start() {
  if (_button == nullptr) return;
  // The price is the one Init or Load left behind: the buy price for an empty lot, the upgrade
  // price for one restored as bought.
  _button->SetAction([this] { OnClickButton(); }).SetPrice(static_cast<double>(_price));
  PlaceButton();
}

// Placed over the lot at the start; the button does not follow the camera afterwards (a zoom
// leaves it where it was), only a new canvas size places it again.
void Segment::PlaceButton() {
  const UIManager* ui = UIManager::Instance(GetScene());
  engine::RectTransform* rect = _button != nullptr ? _button->Rect() : nullptr;
  if (ui == nullptr || ui->Camera() == nullptr || ui->Canvas() == nullptr || buttonPoint == nullptr || rect == nullptr) {
    return;
  }
  // Recorded only once every check above has passed, so a placement that failed is tried again by
  // LateUpdate as long as the canvas size differs from the stored one.
  _placedFor = ui->Canvas()->sizeDelta;
  rect->SetAnchoredPosition(
      ScreenTools::WorldToCanvasPosition(*ui->Camera(), buttonPoint->Position(), *ui->Canvas(), true));
}

void Segment::LateUpdate() {
  const UIManager* ui = UIManager::Instance(GetScene());
  if (_button != nullptr && ui != nullptr && ui->Canvas() != nullptr && ui->Canvas()->sizeDelta != _placedFor) PlaceButton();
}

void Segment::Init() {
  if (filter != nullptr) filter->SetMesh(emptyMesh);
  _price = static_cast<float>(Settings::Of(GetScene()).HouseBuyPrice(_index));
  // Must come before BuySegment, which already hands the bought copies to the mesh.
  InitMaterials();
  if (level > 0) BuySegment();
  ToggleMaterials(level > 0);
}

void Segment::Load(std::int32_t savedLevel) {
  Init();
  // With a preset of 0, a saved 2 runs both steps below; with a preset of 1, Init has bought the
  // lot and only the upgrade runs. A saved 5 counts as 2.
  const std::int32_t target = std::clamp(savedLevel, 0, kUpgraded);
  if (target <= level) return;
  if (level < kBought) BuySegment();
  if (target > kBought) UpgradeSegment();
}

void Segment::SetLevel(std::int32_t value) {
  const bool wasBought = IsBought();
  level = value;
  MapController* map = MapController::Instance(GetScene());
  // Going from 1 to 2 ends here, because the lot was bought before and stays so; only crossing
  // between 0 and above touches the list.
  if (map == nullptr || wasBought == IsBought()) return;
  if (IsBought()) {
    map->AddBoughtSegment(*this);
  } else {
    std::erase(map->boughtSegments, this);
  }
}

void Segment::PlayPostFX() {
  if (postFX != nullptr) postFX->Play();
}

// Takes the mesh's current materials as the base look, so running it after the bought look is on
// would record that look as the base. Without a mesh both lists end up empty.
void Segment::InitMaterials() {
  const std::size_t n = mesh != nullptr ? mesh->Materials().size() : 0;
  _baseMaterials.assign(n, nullptr);
  _boughtMaterials.assign(n, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    _baseMaterials[i] = CopyOf(mesh->Materials()[i]);
    _boughtMaterials[i] = CopyOf(boughtMaterial);
  }
}

void Segment::ToggleMaterials(bool bought) {
  if (mesh != nullptr) mesh->SetMaterials(bought ? _boughtMaterials : _baseMaterials);
}

void Segment::BuySegment() {
  if (MapController* map = MapController::Instance(GetScene())) map->AddBoughtSegment(*this);
  if (filter != nullptr) filter->SetMesh(boughtMesh);
  // Set before the plot is called, which gets level - 1: 0 for the purchase, while the upgrade
  // passes 1.
  level = kBought;
  if (_button != nullptr) _button->ChangeIcon();
  // From here on the price is that of the upgrade, so a caller that charges for the purchase must
  // do so first.
  _price = static_cast<float>(Settings::Of(GetScene()).HouseUpgradePrice(_index));
  if (_button != nullptr) _button->SetPrice(static_cast<double>(_price)).SetDescription(UpgradeCaption(_index));
  if (mesh != nullptr) mesh->Object().SetTag(kTag);
  if (plot != nullptr) plot->SpawnLevel(level - 1);
  ToggleMaterials(true);
  // The first lot brings the van into play.
  if (_index == 0) {
    // Raised at the end, when the lot's level, price and look are already those of a bought lot.
    if (engine::Event<>& e = MapController::OnFirstLotBought(GetScene()); e.HasListeners()) e.Raise();
  }
}

void Segment::UpgradeSegment() {
  level = kUpgraded;
  if (plot != nullptr) plot->SpawnLevel(1);
  // No completion is needed: at level 2 UpdateAvailable returns early, so nothing shows the button
  // again.
  if (_button != nullptr) _button->HideButton(nullptr);
}

bool Segment::IsAvailable() const {
  const MapController* map = MapController::Instance(GetScene());
  return map != nullptr && map->GetAvailable(_index, level);
}

bool Segment::IsEnoughMoney() const {
  const GameManager* gm = GameManager::Instance(GetScene());
  // Having exactly the price is enough. Without a game manager nothing is affordable.
  return gm != nullptr && gm->Money() >= static_cast<double>(_price);
}

void Segment::Update() {
  if (!_isButtonToggle) UpdateAvailable();
}

void Segment::UpdateAvailable() {
  // An upgraded lot keeps its button hidden; a lot without a button has nothing to show.
  if (level > kBought || _button == nullptr) return;
  const bool available = IsAvailable();
  // Runs before the early return below, so the button follows changes in money even when it is
  // neither shown nor hidden.
  _button->ToggleButtonState(IsEnoughMoney() && available);
  // Shown while the step is open (greyed out until affordable), hidden while it is closed.
  if (available == _button->IsActive()) return;
  // Raised before the button is told, so a completion that runs at once still clears it; set
  // afterwards, it would stay up and stop the check for good.
  _isButtonToggle = true;
  // The button's tween may end after this lot's object is gone.
  std::weak_ptr<engine::LifeToken> life = Object().Life();
  auto done = [this, life] {
    if (!life.expired()) EndButtonToggle();
  };
  if (available) {
    _button->ShowButton(std::move(done));
  } else {
    _button->HideButton(std::move(done));
  }
}

void Segment::EndButtonToggle() { _isButtonToggle = false; }

void Segment::OnClickButton() {
  // Checked again at the click, because the button's state is not refreshed while a show or hide
  // is running. Passing IsEnoughMoney also means a game manager was found, which the charge below
  // relies on.
  if (level >= kUpgraded || !IsAvailable() || !IsEnoughMoney()) return;
  if (engine::Event<>& e = OnBuyUpgrade(GetScene()); e.HasListeners()) e.Raise();
  GameManager* gm = GameManager::Instance(GetScene());
  // The price of the step being taken, read before the step changes `_price`.
  gm->AddMoney(-static_cast<double>(_price));
  // Chosen before the step, while the level still tells a purchase from an upgrade.
  PlaySound(GetScene(), level < kBought ? sound::kPurchase : sound::kLevelUp);
  if (level < kBought) {
    BuySegment();
    if (starsController != nullptr) starsController->SpawnStars(buyStarsCount);
  } else {
    UpgradeSegment();
    if (starsController != nullptr) starsController->SpawnStars(upgradeStarsCount);
  }
  if (engine::Event<>& e = GameContext::Of(GetScene()).bought; e.HasListeners()) e.Raise();
  // Comes last, after both the money and the level have changed.
  gm->SaveData();
}

}  // namespace game
