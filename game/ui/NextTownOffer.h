#pragma once

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Button;
class Label;
class RectTransform;
class WorldObject;
}  // namespace engine

namespace game {

/// The offer of the next town and the HUD's town badge. Once the town is finished (the monument
/// at its last level, every lot upgraded: `IsNextTownDue`) the offer's button pops in above the
/// unit row; a tap opens a card that says what founding does, and only its "Found" button founds
/// the town (`FoundNextTown`: one commit, then the platform's reload), so a stray tap wipes
/// nothing. While the card is open a shade covers the canvas and the town's taps are off, as
/// under the settings panel. The badge ("Town 2") shows from the second town on: the first
/// town's HUD is as it always was. Where the platform cannot reload the town (no save exchange)
/// or the scene has no store, nothing is offered.
class NextTownOffer : public engine::Component {
 public:
  /// The offer's button: inactive until the town is due.
  engine::Button* offerButton = nullptr;
  /// The offer's second line: the next town's bonus ("+40% income for good"). Optional.
  engine::Label* offerBonusText = nullptr;
  /// The card's root over the town: inactive while closed.
  engine::WorldObject* panel = nullptr;
  /// The card inside the shade, popped in on opening. Optional.
  engine::RectTransform* card = nullptr;
  engine::Label* titleText = nullptr;
  engine::Label* bodyText = nullptr;
  engine::Button* foundButton = nullptr;
  engine::Button* cancelButton = nullptr;
  /// A tap on the shade closes the card too. Optional.
  engine::Button* shade = nullptr;
  /// The HUD's badge: inactive in the first town. Optional.
  engine::WorldObject* townBadge = nullptr;
  engine::Label* townText = nullptr;

  static void Describe(engine::FieldTable<NextTownOffer>& t);

  bool IsOffered() const { return _offered; }
  bool IsOpen() const { return _isOpen; }
  void Open();
  void Close();
  /// The card's "Found": founds the next town when it is due.
  void Found();

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool CanFound() const;
  void ShowOffer(bool offered);
  /// Closes the card without a sound.
  void Hide();

  bool _offered = false;
  bool _isOpen = false;
};

}  // namespace game
