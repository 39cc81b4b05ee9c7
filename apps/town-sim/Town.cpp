/*
 * Reads a running game's scene and turns it into what a simulated player can act on: levels and
 * money, the purchases on offer with their buttons and prices, and the screen points of stars
 * worth tapping. The constructor looks the game's components up once and keeps plain pointers to
 * them, so a Town must not outlive its scene, and a reloaded session needs a new one. Offers and
 * star points are worked out afresh on each call, while the times at which stars were first seen
 * carry over between calls.
 */
#include "apps/town-sim/Town.h"

#include <glm/vec3.hpp>

#include "engine/camera/Camera.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/neighbourhood/Segment.h"
#include "game/stars/Star.h"
#include "game/monument/CentralObjectButton.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/progress/NextTown.h"
#include "game/ui/AwayPanel.h"
#include "game/ui/NextTownOffer.h"
#include "game/ui/UnitPanel.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/VanButton.h"
#include "game/units/Unit.h"
#include "game/units/UnitController.h"

namespace sim {

namespace {


// Scans the scene's objects in their order and returns the first match, so the result is well
// defined only for components the scene holds once.
template <class T>
T* FindComponent(engine::Scene& scene) {
  for (const auto& o : scene.Objects()) {
    if (T* c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

bool Shows(const engine::Button* b) {
  return b != nullptr && b->IsLive() && b->Object().ActiveInHierarchy() && !b->Object().IsDestroyed();
}

}  // namespace

// Adding half the size to the rectangle's minimum gives its middle wherever the pivot sits: a
// minimum of (-20, -80) and a size of (200, 80) give (80, -40), not the pivot at (0, 0). The
// transform then carries that point out of local space. Without a rectangle the object's own
// position has to do.
glm::vec2 CentreOf(const engine::Button& button) {
  const auto* rect = button.Object().GetComponent<engine::RectTransform>();
  if (rect == nullptr) return glm::vec2(button.Object().GetTransform().Position());
  const glm::vec2 local = rect->RectMin() + rect->Size() * 0.5f;
  return glm::vec2(button.Object().GetTransform().TransformPoint(glm::vec3(local, 0.0f)));
}

Town::Town(engine::Scene& scene) : _scene(scene) { Find(); }

void Town::Find() {
  _game = FindComponent<game::GameManager>(_scene);
  _unitController = FindComponent<game::UnitController>(_scene);
  _map = FindComponent<game::MapController>(_scene);
  _monument = FindComponent<game::CentralObject>(_scene);
  _monumentButton = FindComponent<game::CentralObjectButton>(_scene);
  _away = FindComponent<game::AwayController>(_scene);
  _awayPanel = FindComponent<game::AwayPanel>(_scene);
  _nextTown = FindComponent<game::NextTownOffer>(_scene);
  if (_unitController != nullptr) {
    const game::UnitController& c = *_unitController;
    for (std::size_t i = 0; i < _units.size(); ++i) _units[i] = c.ChainUnit(i);
    _van = c.GetVan();
  }
  if (const game::UnitPanel* panel = FindComponent<game::UnitPanel>(_scene)) {
    // Bounded by both arrays, as the panel's list may be shorter than the chain; slots beyond it
    // are not assigned.
    for (std::size_t i = 0; i < _unitButtons.size() && i < panel->buttons.size(); ++i) _unitButtons[i] = panel->buttons[i];
    _vanButton = panel->vanButton;
  }
}

std::optional<game::AwayController::Waiting> Town::AwayOwed() const {
  return _away != nullptr ? _away->Owed() : std::nullopt;
}

double Town::CollectAway() { return _away != nullptr ? _away->Collect() : 0.0; }

const game::Settings& Town::Balance() const { return game::Settings::Of(_scene); }
// Requires a scene with a GameManager: unlike the getters around it, this one has no fallback to
// return.
game::GameManager& Town::Game() const { return *_game; }
double Town::Money() const { return _game != nullptr ? _game->Money() : 0.0; }
std::int32_t Town::Stars() const { return _game != nullptr ? _game->Stars() : 0; }
int Town::MonumentLevel() const { return _monument != nullptr ? _monument->Level() : 0; }
int Town::VanLevel() const { return _van != nullptr ? _van->Level() : 0; }
bool Town::VanActive() const { return _van != nullptr && _van->Object().ActiveInHierarchy(); }
int Town::BoughtLots() const { return _map != nullptr ? _map->BoughtCount() : 0; }
int Town::UpgradedLots() const { return _map != nullptr ? _map->UpgradedCount() : 0; }
int Town::LotCount() const { return _map != nullptr ? static_cast<int>(_map->segments.size()) : 0; }
bool Town::Complete() const {
  // Without the lot count test, a town with no lots would pass the last condition as 0 >= 0.
  return MonumentLevel() >= game::CentralObject::kLastLevel && LotCount() > 0 && UpgradedLots() >= LotCount();
}
int Town::UnitLevel(int i) const {
  const game::Unit* u = _units[static_cast<std::size_t>(i)];
  return u != nullptr ? u->Level() : 0;
}

// True between the tap that buys a new unit and the moment its level leaves 0. The recorder asks
// this so that the gap is not counted as a wait for money.
bool Town::UnitPurchasePending() const {
  for (int i = 0; i < static_cast<int>(game::kChainUnits.size()); ++i) {
    const game::UpgradeButton* b = _unitButtons[static_cast<std::size_t>(i)];
    if (b != nullptr && b->ShowsUpgradeFace() && UnitLevel(i) == 0) return true;
  }
  return false;
}

// Drops a button that is hidden, but keeps one that merely can't be pressed, with `clickable`
// false: the recorder needs the unaffordable offers to name what the player is waiting for.
void Town::AddButton(std::vector<Offer>& out, Offer offer, const engine::Button* button, bool shown) const {
  if (!shown || !Shows(button)) return;
  offer.button = const_cast<engine::Button*>(button);
  offer.clickable = button->Interactable();
  offer.point = CentreOf(*button);
  out.push_back(std::move(offer));
}

bool Town::FoundNextTown() { return game::FoundNextTown(_scene); }

// Names are more than labels: the recorder finds a purchase's price by comparing them, and matches
// lots by the prefixes "lot " and "upgrade". Change them here and there together. Collecting,
// founding and the van get no price here.
void Town::Offers(std::vector<Offer>& out) const {
  out.clear();
  if (_awayPanel != nullptr && _awayPanel->IsOpen()) {
    Offer o;
    o.kind = Offer::Kind::Collect;
    o.name = "collect";
    AddButton(out, std::move(o), _awayPanel->collectButton, true);
  }
  if (_nextTown != nullptr && (_nextTown->IsOpen() || _nextTown->IsOffered())) {
    // The offer opens the card; the card's "Found it" founds.
    Offer o;
    o.kind = Offer::Kind::Found;
    o.name = _nextTown->IsOpen() ? "found the next town" : "the next town's offer";
    AddButton(out, std::move(o), _nextTown->IsOpen() ? _nextTown->foundButton : _nextTown->offerButton, true);
  }
  for (int i = 0; i < static_cast<int>(game::kChainUnits.size()); ++i) {
    const game::UpgradeButton* b = _unitButtons[static_cast<std::size_t>(i)];
    if (b == nullptr) continue;
    const int level = UnitLevel(i);
    Offer o;
    o.kind = Offer::Kind::Unit;
    o.index = i;
    const std::string name(game::kChainUnits[static_cast<std::size_t>(i)].name);
    // Names the level being bought, not the current one: a unit at level 1 is offered as "level
    // 2", the text the recorder builds once the level has risen.
    o.name = level == 0 ? name : name + " level " + std::to_string(level + 1);
    o.price = b->Price();
    // A question face already tapped is waiting for its zoom: nothing more to buy there.
    AddButton(out, std::move(o), b->ClickTarget(), level > 0 || !b->ShowsUpgradeFace());
  }
  if (_map != nullptr) {
    for (std::size_t i = 0; i < _map->segments.size() && i < _map->buttons.size(); ++i) {
      const game::Segment* s = _map->segments[i];
      const game::HouseButton* b = _map->buttons[i];
      // Level 0 is a lot to buy and level 1 one to upgrade; above that nothing is left to sell.
      if (s == nullptr || b == nullptr || s->Level() > 1 || !b->IsActive()) continue;
      Offer o;
      o.kind = Offer::Kind::Lot;
      o.index = static_cast<int>(i);
      o.name = (s->Level() == 0 ? "lot " : "upgrade of lot ") + std::to_string(i);
      o.price = b->Price();
      AddButton(out, std::move(o), b->ClickTarget(), true);
    }
  }
  if (_monumentButton != nullptr && _monumentButton->IsActive() && !_monumentButton->IsCrownUpdating() &&
      MonumentLevel() < game::CentralObject::kLastLevel) {
    Offer o;
    o.kind = Offer::Kind::Monument;
    o.name = "monument level " + std::to_string(MonumentLevel() + 1);
    o.price = _monumentButton->Price();
    AddButton(out, std::move(o), _monumentButton->ClickTarget(), true);
  }
  if (_vanButton != nullptr && _vanButton->IsActive()) {
    Offer o;
    o.kind = Offer::Kind::Van;
    o.name = "van run " + std::to_string(VanLevel() + 1);
    AddButton(out, std::move(o), _vanButton->ClickTarget(), true);
  }
}

// Must be called regularly, since a star's landing time is counted from the first call that saw
// it, not from its creation. A star first seen at 10.0 s has an age of 0.5 s at 10.5 s.
void Town::TappableStars(std::vector<glm::vec2>& out) {
  out.clear();
  const engine::Camera* camera = engine::Camera::Main(_scene);
  if (camera == nullptr) return;
  auto& physics = engine::PhysicsWorld::Of(_scene);
  const glm::vec2 screen(_scene.GetScreen().width, _scene.GetScreen().height);
  const double now = _scene.Time();
  // Built anew on each full pass, so stars that are gone or inactive drop out and the list can't
  // grow without end.
  std::vector<std::pair<std::uint64_t, double>> seen;
  for (const auto& owned : _scene.Objects()) {
    engine::WorldObject& o = *owned;
    if (o.IsDestroyed() || o.GetComponent<game::Star>() == nullptr || !o.ActiveInHierarchy()) continue;
    // Stars still in the air (their jump lasts 0.7 s) are left until they rest on the town; a
    // star is worth a tap only if the tap meets it first.
    double since = now;
    for (const auto& [serial, time] : _starsSeen) {
      if (serial == o.Serial()) since = time;
    }
    // Recorded before the landing test; otherwise a star in the air would look new at every call
    // and never come of age.
    seen.emplace_back(o.Serial(), since);
    if (now - since < kStarLanding) continue;
    // The centre first, then points towards the rim of its collider (a star half behind a roof
    // is tapped on the part that shows).
    const glm::vec3 centre = o.GetTransform().Position();
    for (const glm::vec3 offset : {glm::vec3(0.0f), glm::vec3(0, 0.7f, 0), glm::vec3(0.6f, 0.3f, 0), glm::vec3(-0.6f, 0.3f, 0),
                                   glm::vec3(0, 0, -0.6f), glm::vec3(0, -0.6f, 0)}) {
      const glm::vec3 s = camera->WorldToScreenPoint(centre + offset);
      // Skips points behind the camera and those within one unit of the screen's edge: at a width
      // of 540, x must lie from 1 to 539.
      if (s.z <= 0.0f || s.x < 1.0f || s.y < 1.0f || s.x > screen.x - 1.0f || s.y > screen.y - 1.0f) continue;
      const glm::vec2 p(s);
      engine::RaycastHit hit;
      if (!physics.Raycast(camera->ScreenPointToRay(p), hit)) continue;
      // The ray's hit must be this very star, and no interface element may cover the point, or the
      // tap would go to something else.
      if (&hit.collider->Object() != &o || !IsOnTown(p)) continue;
      out.push_back(p);
      // One point per star is enough; more would have the same star tapped again.
      break;
    }
  }
  _starsSeen = std::move(seen);
}

// Anything of the interface layer under the point counts, even when it isn't the topmost hit. With
// no event system there is no interface to block a tap.
bool Town::IsOnTown(glm::vec2 p) const {
  const engine::EventSystem* events = _scene.FindSystem<engine::EventSystem>();
  if (events == nullptr) return true;
  for (const engine::HitResult& hit : events->RaycastAll(p)) {
    if (hit.layer == engine::Layers::Interface) return false;
  }
  return true;
}

engine::Button* Town::ButtonAt(glm::vec2 p) const {
  const engine::EventSystem* events = _scene.FindSystem<engine::EventSystem>();
  return events != nullptr ? events->ButtonAt(p) : nullptr;
}

}  // namespace sim
