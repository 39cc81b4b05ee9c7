#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Scene.h"
#include "game/core/UnitKinds.h"
#include "game/progress/AwayController.h"

namespace engine {
class Button;
class EventSystem;
}  // namespace engine

namespace game {
class CentralObject;
class CentralObjectButton;
class GameManager;
class MapController;
class Settings;
class Star;
class Unit;
class UnitController;
class UpgradeButton;
class VanButton;
class AwayPanel;
class NextTownOffer;
}  // namespace game

namespace sim {

/// Something the player can tap: its button, where it sits on the screen, and what it costs.
struct Offer {
  /// Collect: the pay for the time away; Found: the founding of the next town.
  enum class Kind { Unit, Lot, Monument, Van, Collect, Found };
  Kind kind = Kind::Unit;
  /// Unit: 0 lawnmower .. 3 taxi; Lot: the lot's index.
  int index = 0;
  std::string name;
  /// Money, or stars for the monument; 0 for the van.
  double price = 0.0;
  /// The game shows it as clickable (open and affordable).
  bool clickable = false;
  engine::Button* button = nullptr;
  glm::vec2 point{0.0f};
};

/// The town as the player sees it: the game's own components, found by type in the loaded
/// scene (never by object path, so a reworked layout still plays), and the screen points of
/// their buttons.
class Town {
 public:
  explicit Town(engine::Scene& scene);

  engine::Scene& GetScene() { return _scene; }
  const game::Settings& Balance() const;
  double Money() const;
  std::int32_t Stars() const;
  int MonumentLevel() const;
  int VanLevel() const;
  bool VanActive() const;
  int BoughtLots() const;
  int UpgradedLots() const;
  int LotCount() const;
  /// The monument is full and every lot upgraded: the next town may be founded.
  bool Complete() const;
  /// Unit 0..3 (lawnmower, postman, biker, taxi).
  const game::Unit* UnitAt(int i) const { return _units[static_cast<std::size_t>(i)]; }
  int UnitLevel(int i) const;
  game::GameManager& Game() const;
  /// A unit's question face was tapped and its zoom has not yet taken the price.
  bool UnitPurchasePending() const;

  /// Earnings while away. The player leaves through the driver (`platform::FrameDriver::Away`:
  /// the pause, the headless clock moved on, the return, which prices the time); what waits is
  /// here, and collecting it is the panel's "Collect" (money and record in one commit).
  game::AwayController* Away() const { return _away; }
  /// What waits to be collected: the money and the time away it stands for; nothing when
  /// nothing waits (or the town has no controller).
  std::optional<game::AwayController::Waiting> AwayOwed() const;
  /// Collects what waits; returns the money paid (0 when nothing waited).
  double CollectAway();

  /// Every money purchase the town offers now (unit buttons and lot buttons showing), clickable
  /// or not; the monument and the van when their buttons show.
  void Offers(std::vector<Offer>& out) const;
  /// The landed stars a tap would collect: their screen points.
  void TappableStars(std::vector<glm::vec2>& out);
  /// Founds the next town as the offer does, when the town may (`game::FoundNextTown`: the
  /// commit, then the platform's reload); whether it did.
  bool FoundNextTown();
  /// The town offers the founding on screen (then the player taps it and its card's button).
  bool HasFoundingOffer() const { return _nextTown != nullptr; }
  /// Whether a press at `p` would land on the town and not on the interface.
  bool IsOnTown(glm::vec2 p) const;
  /// The button a tap at `p` reaches, or null.
  engine::Button* ButtonAt(glm::vec2 p) const;

 private:
  /// Seconds after a star first shows before it is tapped (its jump has landed by then).
  static constexpr double kStarLanding = 1.0;

  void Find();
  void AddButton(std::vector<Offer>& out, Offer offer, const engine::Button* button, bool shown) const;

  engine::Scene& _scene;
  game::GameManager* _game = nullptr;
  game::UnitController* _unitController = nullptr;
  game::MapController* _map = nullptr;
  game::CentralObject* _monument = nullptr;
  game::CentralObjectButton* _monumentButton = nullptr;
  std::array<game::Unit*, game::kChainUnits.size()> _units{};
  std::array<game::UpgradeButton*, game::kChainUnits.size()> _unitButtons{};
  game::Unit* _van = nullptr;
  game::VanButton* _vanButton = nullptr;
  game::AwayController* _away = nullptr;
  game::AwayPanel* _awayPanel = nullptr;
  game::NextTownOffer* _nextTown = nullptr;
  /// The stars of the last scan by object serial (a new star may take a gone one's address),
  /// with the time each was first seen.
  std::vector<std::pair<std::uint64_t, double>> _starsSeen;
};

/// The centre of a clickable element's rectangle, in screen pixels.
glm::vec2 CentreOf(const engine::Button& button);

}  // namespace sim
