#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Delegate.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/FieldTable.h"
#include "game/core/GameContext.h"

namespace engine {
class MeshFilter;
class MeshRenderer;
class ParticleEffect;
class Transform;
}  // namespace engine

namespace game {

class HouseButton;
class HousePlot;
class StarsController;

/// One house lot of the town: empty (level 0), bought (1: a house stands on it) or upgraded (2:
/// more decorations and the house's upgrade material). The player buys and upgrades it through
/// its own floating `HouseButton`; each step costs money, throws the lot's stars, flashes the
/// speed meter and saves. The map controller gives the lot its `Index` and its button, decides
/// which step is open and restores the lot's level (`Init` or `Load`) before the lot's own start
/// hook runs.
class Segment : public engine::Component {
 public:
  /// The tag the mesh's object carries once the lot is bought (the lawnmower earns on it).
  static constexpr const char* kTag = "Segment";

  /// Raised by every successful purchase or upgrade of any lot, before the price is taken.
  static engine::Event<>& OnBuyUpgrade(engine::Scene& scene) { return GameContext::Of(scene).lotBuyUpgrade; }

  /// The preset level (0 empty, 1 bought, 2 upgraded); then the lot's current level.
  std::int32_t level = 0;
  /// Stars thrown out when the lot is bought / upgraded.
  std::int32_t buyStarsCount = 0;
  std::int32_t upgradeStarsCount = 0;
  /// Where passengers wait and newspapers land; a direct child of the lot's object.
  engine::Transform* porchPoint = nullptr;
  /// The world point the lot's button floats over.
  engine::Transform* buttonPoint = nullptr;
  /// The lot's visible model; its object is tagged "Segment" when the lot is bought.
  engine::MeshRenderer* mesh = nullptr;
  /// Holds the mesh `mesh` draws.
  engine::MeshFilter* filter = nullptr;
  engine::MeshRef emptyMesh;
  engine::MeshRef boughtMesh;
  /// The lot's decorations.
  HousePlot* plot = nullptr;
  /// Throws this lot's stars.
  StarsController* starsController = nullptr;
  /// The look of a bought lot; each material slot of `mesh` gets its own copy.
  engine::MaterialRef boughtMaterial;
  /// Played when the postman delivers here; a lot without a post box may leave it out.
  engine::ParticleEffect* postFX = nullptr;

  static void Describe(engine::FieldTable<Segment>& t);

  std::int32_t Level() const { return level; }
  std::int32_t Index() const { return _index; }
  void SetIndex(std::int32_t index) { _index = index; }
  engine::Transform* Porch() const { return porchPoint; }
  /// The lot's button; set by the map controller before the lot's start hook.
  void SetButton(HouseButton* button) { _button = button; }
  HouseButton* Button() const { return _button; }

  /// Prepares the lot from its preset level: the empty mesh, the buy price, the material
  /// copies; a preset of 1 or 2 becomes a bought lot at level 1 (without charging or saving).
  void Init();
  /// `Init`, then brings the lot up to a saved level (0 to 2) without charging money, throwing
  /// stars or saving. A saved level at or below the level `Init` left changes nothing: a lot
  /// never loses a level.
  void Load(std::int32_t savedLevel);
  /// Plays `postFX`.
  void PlayPostFX();
  /// Sets the level without the purchase's effects (tests, tools). The lot joins or leaves the
  /// map's bought list as it becomes bought or empty, so the map's counts stay true.
  void SetLevel(std::int32_t value);

 protected:
  void Start() override;
  void Update() override;
  /// Places the button again over the lot when the canvas changed size (a turned phone, a
  /// resized window): the projection the button was placed by no longer holds.
  void LateUpdate() override;

 private:
  /// Puts the button over the lot through the interface camera, where the screen shows it now.
  void PlaceButton();
  bool IsAvailable() const;
  bool IsEnoughMoney() const;
  bool IsBought() const { return level > 0; }

  void OnClickButton();
  void BuySegment();
  void UpgradeSegment();
  void InitMaterials();
  void ToggleMaterials(bool bought);
  void UpdateAvailable();
  /// The completion of a show or hide of the button: the availability check resumes.
  void EndButtonToggle();

  /// Price of the next step: the buy price at level 0, the upgrade price from level 1 on.
  float _price = 0.0f;
  std::vector<engine::MaterialRef> _baseMaterials;
  std::vector<engine::MaterialRef> _boughtMaterials;
  /// A show or hide of the button is running; the availability check waits for its end.
  bool _isButtonToggle = false;
  HouseButton* _button = nullptr;
  /// The canvas's size when the button was last placed over the lot.
  glm::vec2 _placedFor{0.0f};
  std::int32_t _index = 0;
};

}  // namespace game
