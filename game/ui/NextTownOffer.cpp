/*
 * Offers the move to a new town and asks for confirmation. `Update` polls `CanFound` and, when the
 * answer changes, shows or withdraws the offer button; that button opens the panel, whose found
 * button hides it and calls `FoundNextTown`. `_offered` gates opening, and `_isOpen` gates closing
 * and founding. Opening switches the town's taps off, and `Hide` or `OnDestroy` switches them back
 * on.
 */
#include "game/ui/NextTownOffer.h"

#include <string>

#include "engine/core/Scene.h"
#include "engine/core/WorldObject.h"
#include "engine/json/NumberFormat.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Haptics.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/GameContext.h"
#include "game/core/Settings.h"
#include "game/core/Sounds.h"
#include "game/core/UIManager.h"
#include "game/progress/NextTown.h"

namespace game {

namespace {

std::string PercentText(double percent) { return "+" + engine::FormatGeneral(percent, 15) + "%"; }

}  // namespace

void NextTownOffer::Describe(engine::FieldTable<NextTownOffer>& t) {
  t.Field("offerButton", &NextTownOffer::offerButton)
      .Field("offerBonusText", &NextTownOffer::offerBonusText)
      .Optional()
      .Field("panel", &NextTownOffer::panel)
      .Field("card", &NextTownOffer::card)
      .Optional()
      .Field("titleText", &NextTownOffer::titleText)
      .Field("bodyText", &NextTownOffer::bodyText)
      .Field("foundButton", &NextTownOffer::foundButton)
      .Field("cancelButton", &NextTownOffer::cancelButton)
      .Field("shade", &NextTownOffer::shade)
      .Optional()
      .Field("townBadge", &NextTownOffer::townBadge)
      .Optional()
      .Field("townText", &NextTownOffer::townText)
      .Optional();
}

void NextTownOffer::Start() {
  engine::Scene& scene = GetScene();
  const std::int32_t town = GameContext::TownNumber(scene);
  // The first town shows no badge; the second shows "Town 2".
  if (townBadge != nullptr) townBadge->SetActive(town > 1);
  if (townText != nullptr && town > 1) UIManager::SetText(*townText, "Town " + std::to_string(town));
  if (offerButton != nullptr) offerButton->onClick.Add(engine::Delegate<void()>::Bind<&NextTownOffer::Open>(this));
  if (foundButton != nullptr) foundButton->onClick.Add(engine::Delegate<void()>::Bind<&NextTownOffer::Found>(this));
  if (cancelButton != nullptr) cancelButton->onClick.Add(engine::Delegate<void()>::Bind<&NextTownOffer::Close>(this));
  if (shade != nullptr) shade->onClick.Add(engine::Delegate<void()>::Bind<&NextTownOffer::Close>(this));
  if (panel != nullptr) panel->SetActive(false);
  // Stays hidden until `Update` finds a next town due.
  if (offerButton != nullptr) offerButton->Object().SetActive(false);
}

void NextTownOffer::OnDestroy() {
  if (_isOpen) engine::PhysicsWorld::Of(GetScene()).SetTapsEnabled(true);
}

bool NextTownOffer::CanFound() const {
  const engine::Scene& scene = GetScene();
  // Being due is not enough: the scene must also have a store and a save exchange, or the offer
  // stays away.
  return scene.Store() != nullptr && scene.GetSaveExchange() != nullptr && IsNextTownDue(scene);
}

void NextTownOffer::Update() {
  const bool due = CanFound();
  // Acting only on a change keeps the button's pop-in from restarting every frame.
  if (due != _offered) ShowOffer(due);
}

void NextTownOffer::ShowOffer(bool offered) {
  // Stored before the return for a missing button, otherwise `Update` would see a difference and
  // call this again every frame.
  _offered = offered;
  // Withdrawing the offer also closes an open confirmation, so the player cannot confirm a town
  // that is no longer due. Going through `Close` plays the tap sound here too.
  if (!offered && _isOpen) Close();
  if (offerButton == nullptr) return;
  engine::WorldObject& button = offerButton->Object();
  button.SetActive(offered);
  if (!offered) return;
  engine::Scene& scene = GetScene();
  // The bonus is looked up for the town about to be founded, not for the current one.
  const double bonus = Settings::Of(scene).TownBonusPercent(NextTownNumber(scene));
  if (offerBonusText != nullptr) UIManager::SetText(*offerBonusText, PercentText(bonus) + " income for good");
  if (auto* rect = button.GetComponent<engine::RectTransform>()) {
    engine::KillTweens(*rect);
    rect->GetTransform().SetLocalScale(glm::vec3(0.0f, 0.0f, 1.0f));
    engine::DoScale(*rect, 1.0f, 0.35f).SetEase(engine::Ease::OutBack);
  }
}

void NextTownOffer::Open() {
  // Without a panel, going on would switch the town's taps off with nothing on screen to switch
  // them back on. A repeated call while open would replay the sound and the pop-in.
  if (_isOpen || panel == nullptr || !_offered) return;
  engine::Scene& scene = GetScene();
  _isOpen = true;
  PlaySound(scene, sound::kTap);
  scene.GetHaptics().Play(engine::HapticPreset::Light);
  const std::int32_t next = NextTownNumber(scene);
  const double bonus = Settings::Of(scene).TownBonusPercent(next);
  if (titleText != nullptr) UIManager::SetText(*titleText, "Found town " + std::to_string(next) + "?");
  // Written as it is: the HUD's text helper reads commas as decimal points.
  if (bodyText != nullptr) {
    bodyText->text = "This town is finished. Start again in a new one: money, stars, lots, units and the monument "
                     "begin afresh, and every income there earns " +
                     PercentText(bonus) + " for good.";
  }
  panel->SetActive(true);
  engine::PhysicsWorld::Of(scene).SetTapsEnabled(false);
  if (card != nullptr) {
    engine::KillTweens(*card);
    card->GetTransform().SetLocalScale(glm::vec3(0.85f, 0.85f, 1.0f));
    engine::DoScale(*card, 1.0f, 0.18f).SetEase(engine::Ease::OutBack);
  }
}

void NextTownOffer::Close() {
  // The cancel button and the shade both lead here. A call on a closed panel must not play the
  // sound or touch the taps, which another panel may be holding off.
  if (!_isOpen) return;
  PlaySound(GetScene(), sound::kTap);
  Hide();
}

// Shared by `Close` and `Found`, and silent, so founding plays its own sound without the tap
// sound.
void NextTownOffer::Hide() {
  _isOpen = false;
  if (card != nullptr) {
    engine::KillTweens(*card);
    // A pop-in cut short may leave the card between 0.85 and full size, so its scale is reset.
    card->GetTransform().SetLocalScale(glm::vec3(1.0f));
  }
  if (panel != nullptr) panel->SetActive(false);
  engine::PhysicsWorld::Of(GetScene()).SetTapsEnabled(true);
}

void NextTownOffer::Found() {
  // `Hide` clears `_isOpen` before the founding starts, so a second tap stops here and cannot
  // found another town.
  if (!_isOpen) return;
  engine::Scene& scene = GetScene();
  PlaySound(scene, sound::kLevelUp);
  scene.GetHaptics().Play(engine::HapticPreset::Medium);
  // Runs before `FoundNextTown`, so the panel is closed and the taps are back on by the time the
  // scene is handed over.
  Hide();
  FoundNextTown(scene);
}

}  // namespace game
