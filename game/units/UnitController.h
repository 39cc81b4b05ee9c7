#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/core/SceneState.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Data.h"
#include "game/core/Singleton.h"

namespace engine {
class VirtualCamera;
}  // namespace engine

namespace game {

class SaveManager;
class Unit;
class Van;

/// What the units tell the floors above them (their buttons), per game. Listeners may join in
/// any creation hook: the events are the scene's, not an instance's.
struct UnitEvents final : engine::SceneState {
  /// Unit `index` of the chain is offered for purchase; `restored` when it comes back from the
  /// save (its button shows its upgrade face at once).
  engine::Event<std::size_t, bool> offered;
  /// The van is set up at load: its button shows.
  engine::Event<> vanShown;
  /// The first lot brought the van into play: its button pops in.
  engine::Event<> vanOffered;
  /// Seconds left of the van's cooldown, every frame while it runs (0 when it ends).
  engine::Event<float> vanCountdown;
  /// The van can (true) or cannot (false) be sent now.
  engine::Event<bool> vanReady;
  /// A purchase zoom starts (true) or ends (false): the buttons make way for it.
  engine::Event<bool> zooming;
};

/// Owns the service units: unlocks them in the order of `chain` (a unit's button, on switching
/// to its upgrade face, offers the next), restores and saves them, runs the van's 150 s
/// cooldown, zooms onto a unit just bought and sums the town's money per second. It knows no
/// interface: what the buttons show follows its `Events`.
class UnitController : public engine::Component, public Singleton<UnitController> {
 public:
  static constexpr float kVanCooldown = 150.0f;
  static constexpr int kZoomPriority = 11;
  static constexpr int kZoomBackPriority = 9;

  /// The units bought in turn, in the order of the unit kinds' chain.
  std::vector<Unit*> chain;
  Van* van = nullptr;
  /// The close-up camera of a purchase; aims at `zoomPoint`.
  engine::VirtualCamera* zoomCamera = nullptr;
  engine::WorldObject* zoomPoint = nullptr;

  static void Describe(engine::FieldTable<UnitController>& t);

  /// The events of `scene`'s units, made on first use.
  static UnitEvents& Events(engine::Scene& scene);

  /// Unit `index` of the chain, or null past its end.
  Unit* ChainUnit(std::size_t index) const { return index < chain.size() ? chain[index] : nullptr; }
  Unit* GetVan() const;

  /// Restores units and their offers; called by the game's load, after the map's.
  void LoadData(SaveManager& saveManager);
  /// Writes the record of every unit at level 1 or more: the chain in order, then the van.
  void SaveData(SaveManager& saveManager);
  /// Offers unit `index` of the chain (a button takes it up: `UnitEvents::offered`).
  void Offer(std::size_t index, bool restored);
  /// The price of unit `index` of the chain at its first purchase.
  double UnlockPrice(std::size_t index) const;
  /// Restarts the van's cooldown; the van is not available until it ends.
  void ResetVanTimer();
  /// The town's money per second from the units (the van only during a run).
  float GetGeneralMPS() const;
  /// The purchase zoom onto `unit`; `action` runs 0.3 s in.
  void ZoomUnit(Unit& unit, std::function<void()> action);

  /// The van's button pops in (`UnitEvents::vanOffered`): with the first lot, and after every run
  /// but the last.
  void OfferVan();

  float VanTime() const { return _vanTime; }
  bool IsVanAvailable() const { return _isVanAvailable; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void SaveUnit(Unit* unit, SaveManager& saveManager);
  void LoadUnit(std::size_t index, const std::optional<UnitData>& data);
  void InitVan(const std::optional<UnitData>& data);
  static float GetMPS(const Unit* unit);
  float GetVanMPS() const;
  void VanTimer();
  engine::Routine ZoomRoutine(Unit& unit, std::function<void()> action);

  float _vanCooldown = kVanCooldown;
  float _vanTime = kVanCooldown;
  bool _isVanAvailable = false;
};

}  // namespace game
