#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Singleton.h"

namespace game {

class HouseButton;
class Passenger;
class SaveManager;
class Segment;
class Settings;

/// The singleton over the town's house lots. It pairs every lot with its button and index,
/// restores the lot levels at start, keeps the list of bought lots, answers which lot may be
/// bought or upgraded next, counts bought and upgraded lots for the income figures, hands the
/// lot levels to the save and places the taxi's waiting passengers at the porches of bought lots.
class MapController : public engine::Component, public Singleton<MapController> {
 public:
  /// Lots bought before lot upgrades open.
  static constexpr std::int32_t kBoughtForUpgrades = 8;
  /// Seconds from a passenger request to the placement.
  static constexpr double kPassengerDelay = 0.5;

  /// Every lot of the town; a lot's position here is its `Index`.
  std::vector<Segment*> segments;
  /// The pool of waiting passengers; entries 0 and 1 are used in turn.
  std::vector<Passenger*> passengers;
  /// The lot buttons, one per lot, in the order of `segments`.
  std::vector<HouseButton*> buttons;
  /// Run-time: the bought lots in the order they were bought or restored.
  std::vector<Segment*> boughtSegments;
  /// Run-time: the pool entry the next passenger comes from, 0 or 1.
  std::int32_t passengerIndex = 0;

  static void Describe(engine::FieldTable<MapController>& t);

  /// Raised when lot 0 is bought or restored: the van comes into play with it.
  static engine::Event<>& OnFirstLotBought(engine::Scene& scene);
  /// Tells the lots when their first two open: from then on while `isOpen` answers true (the
  /// floor above hands it over, the first unit's purchase). Null closes them again.
  static void OpenFirstLotsWhen(engine::Scene& scene, std::function<bool()> isOpen);

  /// Lot upgrades are open: 8 lots or more are bought.
  bool AreUpgradesAvailable() const { return BoughtCount() >= kBoughtForUpgrades; }
  /// The number of bought lots (entries of `boughtSegments`).
  std::int32_t BoughtCount() const { return static_cast<std::int32_t>(boughtSegments.size()); }
  /// The number of lots at level 2, counted afresh.
  std::int32_t UpgradedCount() const;

  /// Pairs lots with buttons and indices, then restores every lot from the saved levels. A lot
  /// without a saved entry (no record, or a record from a layout with fewer lots) starts as in
  /// a fresh game; a saved level outside 0..2 is clamped into it.
  void LoadData(SaveManager& saveManager);
  /// Appends a newly bought lot; a lot already in the list is not added twice.
  void AddBoughtSegment(Segment& segment);
  /// Whether the next step of lot `index` at `level` is open. At level 1 (the upgrade): once
  /// upgrades are open, lot 0 first, then each lot once the one before it is upgraded. Otherwise
  /// (the purchase): lots 0 and 1 once the first unit is bought (`OpenFirstLotsWhen`), every other lot once the lot two
  /// places before it is bought.
  bool GetAvailable(std::int32_t index, std::int32_t level) const;
  /// A new array with the level of each lot, in index order.
  std::vector<std::int32_t> GetSegmentsLevels() const;
  /// The same written over `out`, reusing its buffer.
  void GetSegmentsLevels(std::vector<std::int32_t>& out) const;
  /// Half a second later, places the next passenger of the pool at a bought lot drawn at random
  /// among those whose index is not `index`. With no such lot nobody is placed.
  void SpawnPassenger(std::int32_t index);
  /// How many placements were asked for.
  int PassengerRequests() const { return _passengerRequests; }

  /// The scene's wiring against the balance tables: one message per problem ("housesBuyPrices
  /// has 12 entries, the scene has 16 lots"), none when the lots can be played. For the
  /// load-time scene check.
  std::vector<std::string> Validate(const Settings& settings) const;

 protected:
  void Awake() override { RegisterInstance(this); }

 private:
  void Init();
  /// Waits, then puts the pool's current passenger on the porch of `boughtSegments[position]`
  /// and sends it walking.
  engine::Routine SpawnRoutine(std::size_t position);

  int _passengerRequests = 0;
  /// The lots a passenger may wait at, kept between requests for its buffer.
  std::vector<std::size_t> _passengerCandidates;
};

}  // namespace game
