/*
 * Brings the chain units and the van back from the save, announces what can be bought or sent,
 * times the van's cooldown and stages the purchase zoom. LoadData reads the records first, then
 * hands each chain unit to LoadUnit and the van to InitVan. Everything the interface needs goes
 * out through the scene's UnitEvents, raised only when somebody listens. Update does nothing but
 * advance the cooldown, which stops once the van is available and starts again through
 * ResetVanTimer.
 */
#include "game/units/UnitController.h"

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Scene.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/Unit.h"
#include "game/units/Van.h"

namespace game {

namespace {
// Awake and OnDestroy both build their delegate here, so the one removed is bound to the same
// method and object as the one added.
engine::Delegate<void()> VanListener(UnitController* self) {
  return engine::Delegate<void()>::Bind<&UnitController::OfferVan>(self);
}
}  // namespace

void UnitController::Describe(engine::FieldTable<UnitController>& t) {
  t.Field("chain", &UnitController::chain)
      .Field("van", &UnitController::van)
      .Optional()
      .Field("zoomCamera", &UnitController::zoomCamera)
      .Field("zoomPoint", &UnitController::zoomPoint);
}

UnitEvents& UnitController::Events(engine::Scene& scene) { return scene.State<UnitEvents>(); }

Unit* UnitController::GetVan() const { return van; }

void UnitController::Awake() {
  // A controller that is not registered installs no hooks, and OnDestroy makes the matching check,
  // so it cannot take away those of the registered one.
  if (!RegisterInstance(this)) return;
  engine::Scene& scene = GetScene();
  // The first two lots open with the first unit of the chain.
  MapController::OpenFirstLotsWhen(scene, [this] {
    const Unit* first = ChainUnit(0);
    return first != nullptr && first->Level() > 0;
  });
  MapController::OnFirstLotBought(scene).Add(VanListener(this));
}

void UnitController::OnDestroy() {
  if (!IsInstance(this)) return;
  // The predicate set in Awake captured this controller, so it must not outlive it.
  MapController::OpenFirstLotsWhen(GetScene(), nullptr);
  MapController::OnFirstLotBought(GetScene()).Remove(VanListener(this));
}

// Also raises vanReady(false), so listeners begin from the locked state.
void UnitController::Start() { ResetVanTimer(); }

void UnitController::LoadData(SaveManager& saveManager) {
  const std::size_t n = chain.size();
  std::vector<std::optional<UnitData>> data(n);
  bool unreadable = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (chain[i] == nullptr) continue;
    data[i] = saveManager.GetUnitData(chain[i]->KindName());
    // Tells a record that exists but gives no data from one that was never written; only the
    // former starts the repair below.
    unreadable = unreadable || (!data[i] && saveManager.HasUnitRecord(chain[i]->KindName()));
  }
  // A later unit with a sound record was bought after every one before it: when a record could
  // not be read, the units before a sound one come back bought at the first level rather than
  // hiding it. (Without an unreadable record, a chain with no first unit starts fresh.)
  bool later = false;
  // Walks from the last unit to the first; testing before the decrement keeps the unsigned index
  // from wrapping below 0. With records of level 5, unreadable, none and level 2, index 3 sets the
  // flag, indices 2 and 1 become level 1, and index 0 keeps its 5.
  for (std::size_t i = n; unreadable && i-- > 0;) {
    if (data[i]) {
      later = true;
    } else if (later && chain[i] != nullptr) {
      data[i] = UnitData().SetLevel(1);
    }
  }
  // The first unit's record decides for the whole chain. An empty chain takes the other branch,
  // where Offer finds index 0 out of range and returns.
  if (n > 0 && data[0]) {
    for (std::size_t i = 0; i < n; ++i) LoadUnit(i, data[i]);
  } else {
    // A fresh chain: whatever other records exist, it starts from the first unit.
    for (Unit* unit : chain) {
      if (unit != nullptr) unit->Object().SetActive(false);
    }
    Offer(0, false);
  }
  InitVan(van != nullptr ? saveManager.GetUnitData(van->KindName()) : std::nullopt);
}

void UnitController::LoadUnit(std::size_t index, const std::optional<UnitData>& data) {
  Unit* unit = chain[index];
  if (unit == nullptr) return;
  // Hidden first, so a unit without a record stays out of the world and is not offered here.
  unit->Object().SetActive(false);
  if (!data) return;
  unit->Object().SetActive(true);
  unit->Load(data->level, data->position);
  Offer(index, true);
}

void UnitController::Offer(std::size_t index, bool restored) {
  if (index >= chain.size()) return;
  if (engine::Event<std::size_t, bool>& e = Events(GetScene()).offered; e.HasListeners()) e.Raise(index, restored);
}

double UnitController::UnlockPrice(std::size_t index) const {
  const Unit* unit = ChainUnit(index);
  // The price is looked up by the unit's kind, not by its place in the chain. A missing unit or a
  // kind outside the known chain gives 0.
  const std::optional<std::size_t> kind = unit != nullptr ? ChainIndexOf(unit->KindName()) : std::nullopt;
  return kind ? Settings::Of(GetScene()).Unit(*kind).unlockPrice : 0.0;
}

void UnitController::Update() { VanTimer(); }

void UnitController::InitVan(const std::optional<UnitData>& data) {
  if (van == nullptr) return;
  van->Object().SetActive(false);
  // Raised with or without a saved record, and before Load, so a listener cannot yet read the
  // restored level here.
  if (engine::Event<>& e = Events(GetScene()).vanShown; e.HasListeners()) e.Raise();
  if (data) {
    // Active only for the span of Load: Van::Load switches the object off again, and the van stays
    // hidden until a run.
    van->Object().SetActive(true);
    van->Load(data->level, data->position);
  }
}

void UnitController::ResetVanTimer() {
  _isVanAvailable = false;
  _vanTime = _vanCooldown;
  if (engine::Event<bool>& e = Events(GetScene()).vanReady; e.HasListeners()) e.Raise(false);
}

void UnitController::VanTimer() {
  // The countdown stands still while the van waits to be sent and ends for good after the last
  // run: at level 6 it still counts, at level 7 it does not.
  if (van == nullptr || van->Level() > Van::kLastRunLevel || _isVanAvailable) return;
  UnitEvents& events = Events(GetScene());
  _vanTime -= DeltaTime();
  if (_vanTime > 0.0f) {
    if (events.vanCountdown.HasListeners()) events.vanCountdown.Raise(_vanTime);
  } else {
    // The last frame usually overshoots: 0.010 s left minus a 0.016 s frame gives -0.006, which is
    // shown as 0. The flag set next makes later frames return early, so vanReady(true) is raised
    // once per cooldown.
    _vanTime = 0.0f;
    if (events.vanCountdown.HasListeners()) events.vanCountdown.Raise(0.0f);
    _isVanAvailable = true;
    if (events.vanReady.HasListeners()) events.vanReady.Raise(true);
  }
}

void UnitController::OfferVan() {
  if (engine::Event<>& e = Events(GetScene()).vanOffered; e.HasListeners()) e.Raise();
}

void UnitController::SaveData(SaveManager& saveManager) {
  for (Unit* unit : chain) SaveUnit(unit, saveManager);
  SaveUnit(van, saveManager);
}

void UnitController::SaveUnit(Unit* unit, SaveManager& saveManager) {
  // A unit still at level 0 is never written, so a save during loading cannot clobber its record.
  if (unit != nullptr && unit->Level() >= 1) saveManager.SaveUnit(unit->KindName(), unit->Level(), unit->SplinePosition());
}

float UnitController::GetMPS(const Unit* unit) {
  // A unit not yet bought is at level 0 and adds nothing to the meter.
  if (unit == nullptr || unit->Level() <= 0) return 0.0f;
  return unit->GetMPS();
}

// Goes by the run and not by the level, because the van makes its first run at level 0, which
// GetMPS above would count as nothing.
float UnitController::GetVanMPS() const { return van != nullptr && van->IsActive() ? van->GetMPS() : 0.0f; }

float UnitController::GetGeneralMPS() const {
  float sum = 0.0f;
  for (const Unit* unit : chain) sum += GetMPS(unit);
  sum += GetVanMPS();
  return sum;
}

void UnitController::ZoomUnit(Unit& unit, std::function<void()> action) {
  StartRoutine(ZoomRoutine(unit, std::move(action)));
}

// Counted from the start, the unit appears at 0.3 s and the zoom ends at 5.3 s. The unit is held
// by reference over the first wait, so it must still exist when Spawn is called.
engine::Routine UnitController::ZoomRoutine(Unit& unit, std::function<void()> action) {
  UnitEvents& events = Events(GetScene());
  if (events.zooming.HasListeners()) events.zooming.Raise(true);
  if (zoomPoint != nullptr && unit.Body() != nullptr) {
    engine::Transform& point = zoomPoint->GetTransform();
    // As a child of the body, the point travels with the unit during the shot. Clearing its local
    // position and rotation puts it exactly on the body, wherever the previous zoom left it.
    point.SetParent(unit.Body(), false);
    point.SetLocalPosition(glm::vec3(0.0f));
    point.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  if (zoomCamera != nullptr) zoomCamera->priority = kZoomPriority;
  co_await engine::WaitSeconds(0.3);
  // The object is switched on before Spawn starts the grow-in, and the action runs last, so it
  // finds the unit already spawned.
  unit.Object().SetActive(true);
  unit.Spawn(false);
  if (action) action();
  co_await engine::WaitSeconds(5.0);
  if (zoomCamera != nullptr) zoomCamera->priority = kZoomBackPriority;
  if (events.zooming.HasListeners()) events.zooming.Raise(false);
}

}  // namespace game
