/*
 * Drives the order in which units become available, and the van's separate cycle of waiting and
 * running. LoadData either restores the saved chain or starts a fresh one at the lawnmower; each
 * Init method then hands its button a callback that initialises the next unit, so the chain
 * advances through the buttons rather than through Update. Update only counts down the van's wait
 * and refreshes the button layout for a short while after a button is enabled. A purchase zoom
 * runs as a routine beside all this and is what activates and spawns the unit.
 */
#include "game/units/UnitController.h"

#include <iterator>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/ui/TipsManager.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"
#include "game/units/Unit.h"
#include "game/units/Van.h"

namespace game {

namespace {
// The van's cooldown still runs at this level and stops for any level above it.
constexpr int kLastRunLevel = 6;
}

void UnitController::Describe(engine::FieldTable<UnitController>& t) {
  t.Field("lawnmower", &UnitController::lawnmower)
      .Field("postman", &UnitController::postman)
      .Field("biker", &UnitController::biker)
      .Field("taxi", &UnitController::taxi)
      .Field("van", &UnitController::van)
      .Field("lawnmowerButton", &UnitController::lawnmowerButton)
      .Field("postmanButton", &UnitController::postmanButton)
      .Field("bikerButton", &UnitController::bikerButton)
      .Field("taxiButton", &UnitController::taxiButton)
      .Field("vanButton", &UnitController::vanButton)
      .Field("layout", &UnitController::layout)
      .Field("newServicesText", &UnitController::newServicesText)
      .Optional()
      .Field("zoomCamera", &UnitController::zoomCamera)
      .Field("zoomPoint", &UnitController::zoomPoint)
      .Field("buttons", &UnitController::buttons);
}

// Defined here because converting Van* to Unit* needs the full Van class, which the header only
// forward-declares.
Unit* UnitController::GetVan() const { return van; }

void UnitController::Start() { ResetVanTimer(); }

void UnitController::LoadData(SaveManager& saveManager) {
  Unit* const chain[] = {lawnmower, postman, biker, taxi};
  std::optional<UnitData> data[std::size(chain)];
  bool unreadable = false;
  for (std::size_t i = 0; i < std::size(chain); ++i) {
    if (chain[i] == nullptr) continue;
    data[i] = saveManager.GetUnitData(*chain[i]);
    // No data but an existing record means the record could not be read, as opposed to a unit that
    // was never bought.
    unreadable = unreadable || (!data[i] && saveManager.HasUnitRecord(*chain[i]));
  }
  // A later unit with a sound record was bought after every one before it: when a record could
  // not be read, the units before a sound one come back bought at the first level rather than
  // hiding it. (Without an unreadable record, a chain with no lawnmower starts fresh.)
  bool later = false;
  // Walks from the taxi back to the lawnmower. If the postman's record is unreadable and the
  // biker's is sound, the biker sets later and the postman gets level 1. If nothing after the
  // unreadable unit is sound, it stays empty. The decrement inside the condition keeps the
  // unsigned index from wrapping below 0.
  for (std::size_t i = std::size(chain); unreadable && i-- > 0;) {
    if (data[i]) {
      later = true;
    } else if (later && chain[i] != nullptr) {
      data[i] = UnitData().SetLevel(1);
    }
  }
  // The lawnmower alone decides between restoring and starting afresh, as it is the first link;
  // the repair above may have filled its entry.
  if (data[0]) {
    LoadUnit(lawnmower, data[0], [this] { InitLawnmower(true); });
    LoadUnit(postman, data[1], [this] { InitPostman(true); });
    LoadUnit(biker, data[2], [this] { InitBiker(true); });
    LoadUnit(taxi, data[3], [this] { InitTaxi(true); });
  } else {
    // A fresh chain: whatever other records exist, it starts from the lawnmower.
    for (Unit* unit : {lawnmower, postman, biker, taxi}) {
      if (unit != nullptr) unit->Object().SetActive(false);
    }
    InitLawnmower(false);
  }
  // The van stands outside the chain, so its record is restored even when the chain starts afresh.
  InitVan(van != nullptr ? saveManager.GetUnitData(*van) : std::nullopt);
}

void UnitController::LoadUnit(Unit* unit, const std::optional<UnitData>& data,
                              const std::function<void()>& buttonAction) {
  if (unit == nullptr) return;
  // Hidden first, so a unit without data stays out of the scene. The button action comes last,
  // when the unit already holds its saved level.
  unit->Object().SetActive(false);
  if (!data) return;
  unit->Object().SetActive(true);
  unit->Load(data->level, data->position);
  if (buttonAction) buttonAction();
}

void UnitController::InitLawnmower(bool isLoad) {
  EnableButton(lawnmowerButton, lawnmower, Settings::Of(GetScene()).unlockPriceLawnmower, [this] { InitPostman(false); });
  if (isLoad && lawnmowerButton != nullptr) lawnmowerButton->Load();
}

void UnitController::InitPostman(bool isLoad) {
  EnableButton(postmanButton, postman, Settings::Of(GetScene()).unlockPricePostman, [this] { InitBiker(false); });
  if (isLoad) {
    if (postmanButton != nullptr) postmanButton->Load();
  } else if (TipsManager* tips = TipsManager::Instance(GetScene())) {
    tips->ShowSpeedTip();
  }
}

void UnitController::InitBiker(bool isLoad) {
  EnableButton(bikerButton, biker, Settings::Of(GetScene()).unlockPriceBiker, [this] { InitTaxi(false); });
  if (isLoad && bikerButton != nullptr) bikerButton->Load();
}

void UnitController::InitTaxi(bool isLoad) {
  EnableButton(taxiButton, taxi, Settings::Of(GetScene()).unlockPriceTaxi, [this] {
    // The taxi ends the chain, so its callback reveals the announcement instead of enabling
    // another button.
    if (newServicesText != nullptr) engine::DoScale(*newServicesText, 1.0f, 0.1f);
  });
  if (isLoad && taxiButton != nullptr) taxiButton->Load();
}

void UnitController::EnableButton(UpgradeButton* button, Unit* unit, double price, std::function<void()> next) {
  // Restarts the half second during which Update refreshes the layout; enabling another button
  // meanwhile extends it.
  _layoutTimer = 0.5f;
  if (layout != nullptr) layout->SetEnabled(false);
  if (button == nullptr) return;
  button->Object().SetActive(true);
  button->SetUnit(unit);
  button->SetAction(std::move(next)).SetPrice(price);
  button->MoveButton();
}

void UnitController::Update() {
  VanTimer();
  _layoutTimer -= DeltaTime();
  if (_layoutTimer > 0.0f) UpdateLayout();
}

void UnitController::UpdateLayout() {
  if (layout == nullptr) return;
  // Switching the group off and on again prompts a new arrangement of the buttons and leaves it
  // enabled.
  layout->SetEnabled(false);
  layout->SetEnabled(true);
}

void UnitController::InitVan(const std::optional<UnitData>& data) {
  if (van == nullptr) return;
  van->Object().SetActive(false);
  if (vanButton != nullptr) vanButton->Object().SetActive(true);
  if (data) {
    van->Object().SetActive(true);
    van->Load(data->level, data->position);
  }
}

void UnitController::ResetVanTimer() {
  _isVanAvailable = false;
  _vanTime = _vanCooldown;
  if (vanButton != nullptr) vanButton->ToggleButtonState(false);
}

void UnitController::VanTimer() {
  // Once available, the van waits here without counting until ResetVanTimer clears the flag.
  if (van == nullptr || van->Level() > kLastRunLevel || _isVanAvailable) return;
  _vanTime -= DeltaTime();
  if (_vanTime > 0.0f) {
    if (vanButton != nullptr) vanButton->DisplayTime(_vanTime);
  } else {
    // The last step usually overshoots: 0.010 s left minus a 0.016 s frame is -0.006, so the time
    // is set to exactly 0 before it is shown.
    _vanTime = 0.0f;
    if (vanButton != nullptr) vanButton->DisplayTime(0.0f);
    _isVanAvailable = true;
    if (vanButton != nullptr) vanButton->ToggleButtonState(true);
  }
}

void UnitController::TurnOnVanButton() {
  if (vanButton == nullptr) return;
  vanButton->SetUnit(van);
  // The reset is passed as a callback, so the button decides when the next wait begins.
  vanButton->ButtonTurnOn([this] { ResetVanTimer(); });
}

void UnitController::SaveData(SaveManager& saveManager) {
  // The cast gives all entries the type Unit*, which the braced list needs for its element type to
  // be deduced.
  for (Unit* unit : {lawnmower, postman, biker, taxi, static_cast<Unit*>(van)}) SaveUnit(unit, saveManager);
}

void UnitController::SaveUnit(Unit* unit, SaveManager& saveManager) {
  // A unit still at level 0 is never written, so a save during loading cannot clobber its record.
  if (unit != nullptr && unit->Level() >= 1) saveManager.SaveUnit(*unit);
}

float UnitController::GetMPS(const Unit* unit) {
  if (unit == nullptr || unit->Level() <= 0) return 0.0f;
  return unit->GetMPS();
}

// The van is judged by being active, not by level, so between runs it adds nothing even when it
// has been bought.
float UnitController::GetVanMPS() const { return van != nullptr && van->IsActive() ? van->GetMPS() : 0.0f; }

float UnitController::GetGeneralMPS() const {
  float sum = GetMPS(lawnmower);
  sum += GetMPS(postman);
  sum += GetMPS(biker);
  sum += GetMPS(taxi);
  sum += GetVanMPS();
  return sum;
}

void UnitController::ZoomUnit(Unit& unit, std::function<void()> action) {
  StartRoutine(ZoomRoutine(unit, std::move(action)));
}

// The action is held by value across the waits, but the unit is held by reference and must still
// exist after the first one. The panel is back at full size about 7 s after the start: 0.3 + 5.0 +
// 1.5 of delay + 0.2 of scaling.
engine::Routine UnitController::ZoomRoutine(Unit& unit, std::function<void()> action) {
  if (buttons != nullptr) engine::DoScale(*buttons, 0.0f, 0.2f);
  if (zoomPoint != nullptr && unit.Body() != nullptr) {
    engine::Transform& point = zoomPoint->GetTransform();
    // The zoom point becomes a child of the model with no offset or rotation, so it follows the
    // unit as it drives.
    point.SetParent(unit.Body(), false);
    point.SetLocalPosition(glm::vec3(0.0f));
    point.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  if (zoomCamera != nullptr) zoomCamera->priority = kZoomPriority;
  co_await engine::WaitSeconds(0.3);
  // The unit may still be inactive from loading, so it is switched on before its grow-in.
  // Spawn(false) also saves, and that save comes before anything the action changes.
  unit.Object().SetActive(true);
  unit.Spawn(false);
  if (action) action();
  co_await engine::WaitSeconds(5.0);
  if (zoomCamera != nullptr) zoomCamera->priority = kZoomBackPriority;
  if (buttons != nullptr) engine::DoScale(*buttons, 0.9f, 0.2f).SetDelay(1.5f);
}

}  // namespace game
