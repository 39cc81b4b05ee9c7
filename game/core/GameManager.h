#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Singleton.h"

namespace engine {
class ParticleEffect;
class Scene;
}  // namespace engine

namespace game {

class SaveManager;

/// What the town keeps beside money and stars, and the order it loads and saves it in. The
/// ground floor knows none of it: the town's own floor hands it over once per process
/// (`GameManager::UseSaveOrder`).
struct SaveOrder {
  /// Restores everything but money and stars from `save`, in the town's order; `saved` tells
  /// whether a game record was found (otherwise a fresh town is set up).
  void (*load)(engine::Scene& scene, SaveManager& save, bool saved) = nullptr;
  /// Fills the game record's share of the town: the lots' levels into `lotLevels` (a kept
  /// buffer), and returns the monument's paid level.
  std::int32_t (*record)(const engine::Scene& scene, std::vector<std::int32_t>& lotLevels) = nullptr;
  /// Writes the records that follow the game record (the units').
  void (*saveAfter)(engine::Scene& scene, SaveManager& save) = nullptr;
};

/// The spine of the game: the player's money and stars, loading and saving the whole state, and
/// the global speed of the units with its hold-to-boost.
///
/// Holding the pointer on the town (not on an interface element) multiplies the speed by 4.17
/// from the first held frame; after 0.3 s of uninterrupted hold the camera zooms and the
/// background effect plays, until the pointer is lifted or moves onto the interface.
class GameManager : public engine::Component, public Singleton<GameManager> {
 public:
  static constexpr double kBoostFactor = 4.17;
  /// Seconds of hold (single precision) before the boost effects start.
  static constexpr float kForceFxDelay = 0.3f;

  /// Raised after every change of `Money` / `Stars`.
  engine::Event<> OnMoneyUpdate;
  engine::Event<> OnStarsUpdate;
  /// Raised with true when the boost's effects start (0.3 s into a hold), false when they end.
  engine::Event<bool> OnForceFX;

  SaveManager* saveManager = nullptr;
  engine::ParticleEffect* backgroundForceFX = nullptr;

  static void Describe(engine::FieldTable<GameManager>& t);
  /// Sets what every game loads and saves beside money and stars (once, at registration).
  static void UseSaveOrder(const SaveOrder& order);

  double Money() const { return _money; }
  /// The stars counter: the stars picked up, 0..`kMaxStars`.
  std::int32_t Stars() const { return _stars; }
  /// Stars awarded and still lying in the town. They are the player's from the moment they are
  /// thrown: saved with the game at once, and a game loaded with some adds them to `Stars`.
  std::int32_t StarsInTown() const { return _starsInTown; }
  /// Read by the speed label; nothing assigns it, so it stays 0 (the live rate is the meter's).
  double MoneyPerSec() const { return _moneyPerSec; }
  /// The pointer is held on the town, not over the interface (the frame's one hit test under
  /// the pointer, taken at the first read while it is held).
  bool IsForced() const;
  /// The global speed: 1.2, times 4.17 while the boost is held.
  double Speed() const { return IsForced() ? _speed * kBoostFactor : _speed; }
  /// The units' speed without the boost.
  double BaseSpeed() const { return _speed; }
  bool IsForceFXEnabled() const { return _isForceFXEnabled; }
  float GodraysTime() const { return _godraysTime; }

  /// Adds a signed amount (the sum held at most `kMaxMoney`), raises `OnMoneyUpdate`, saves.
  /// Callers check affordability.
  void AddMoney(double money);
  /// `AddMoney` for what a unit earns: saved with the store's `SaveSoon`, so a busy town's coins
  /// need not each be a commit of their own.
  void AddIncome(double money);
  /// Adds a signed number of stars (the sum held to 0..`kMaxStars`), raises `OnStarsUpdate`,
  /// saves.
  void AddStars(std::int32_t count);
  /// A star was thrown into the town (a purchase, a van run, the sky): counts it and saves.
  void StarThrown();
  /// A thrown star reached the counter: one star moves from the town to `Stars`.
  void StarPickedUp();
  /// Writes the game record, then the record of every bought unit. Writes nothing until the
  /// saved game has finished loading: a start that fails half-way leaves the save as it was.
  void SaveData();
  /// `SaveData` marked with the store's `SaveSoon` (true) or `Save`.
  void SaveData(bool soon);
  /// The saved game (or a fresh one) has been loaded; saves go through from now on.
  bool IsLoaded() const { return _loaded; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  /// `AddMoney`, saved with `SaveSoon` (true) or `Save`.
  void AddMoney(double money, bool soon);
  void LoadData();
  bool IsHeldOnTown() const;

  double _speed = 1.2;
  double _money = 0.0;
  std::int32_t _stars = 0;
  std::int32_t _starsInTown = 0;
  double _moneyPerSec = 0.0;
  bool _isForceFXEnabled = false;
  bool _loaded = false;
  float _godraysTime = 0.0f;
  /// The lots' levels of the last save, its buffer kept for the next one.
  std::vector<std::int32_t> _segmentsLevels;
};

}  // namespace game
