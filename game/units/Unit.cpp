/*
 * Holds what the units share: growing in, levels, prices, income, speed and the income pop-up. The
 * level is the source of the rest: Upgrade and Load change it, and UpdateUnitInfo derives price
 * and income from it through Settings, so it has to run regularly for those to stay current. A
 * subclass earns by passing LotIncome, or its own sum, to AddMoney and ShowText. UpdateSpeed keeps
 * the follower at the global speed and stores it in _speed, from which GetMPS estimates the income
 * per second.
 */
#include "game/units/Unit.h"

#include <cmath>
#include <limits>

#include "engine/core/Scene.h"
#include "engine/path/PathFollower.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/camera/ScreenTools.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"
#include "game/neighbourhood/MapController.h"
#include "game/stars/StarsController.h"
#include "game/core/Sounds.h"

namespace game {

std::vector<engine::FieldInfo> Unit::UnitFields() {
  engine::FieldTable<Unit> t;
  t.Field("follower", &Unit::follower)
      .Field("body", &Unit::body)
      .Field("incomeText", &Unit::incomeText)
      .Optional()
      .Field("fx", &Unit::fx)
      .Optional()
      .Field("starsController", &Unit::starsController)
      .Optional()
      .Field("trail", &Unit::trail)
      .Optional();
  return t.Take();
}

double Unit::SplinePosition() const { return follower != nullptr ? follower->Position() : 0.0; }

void Unit::Init() { _transform = &GetTransform(); }

void Unit::Spawn(bool isLoad) {
  if (body != nullptr) {
    body->SetLocalScale(glm::vec3(0.0f));
    engine::DoScale(*body, 1.0f, 0.5f).SetEase(engine::Ease::InOutBack);
  }
  // Loading skips the save, as nothing new has happened that needs storing.
  if (!isLoad) {
    if (GameManager* gm = GameManager::Instance(GetScene())) gm->SaveData();
  }
}

void Unit::Load(std::int32_t level, double position) {
  _transform = &GetTransform();
  if (follower != nullptr) follower->SetPosition(position);
  // The level is set before Spawn and UpdateUnitInfo, because price and income are worked out from
  // it.
  _level = level;
  Spawn(true);
  UpdateUnitInfo();
}

void Unit::Upgrade() {
  // Chosen before LevelUp raises the level, so going from 0 to 1 sounds as a purchase and later
  // steps as a level-up.
  PlaySound(GetScene(), _level < 1 ? sound::kPurchase : sound::kLevelUp);
  // Listeners of this event still see the old level, while those of the bought event in LevelUp
  // see the new one. The save comes last so that it stores the new level.
  if (engine::Event<>& e = OnBuyUpgrade(GetScene()); e.HasListeners()) e.Raise();
  LevelUp();
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->SaveData();
}

void Unit::LevelUp() {
  _level += 1;
  if (fx != nullptr) fx->Play();
  if (engine::Event<>& e = GameContext::Of(GetScene()).bought; e.HasListeners()) e.Raise();
}

double Unit::GetMod() const {
  // A kind that isn't in the chain is passed on as kChainUnits.size(), one past the last valid
  // index. UpdatePrice and UpdateIncome do the same.
  const std::optional<std::size_t> kind = ChainIndexOf(KindName());
  return Settings::Of(GetScene()).GetUnitMod(kind.value_or(kChainUnits.size()), _level);
}

void Unit::UpdatePrice() {
  const std::optional<std::size_t> kind = ChainIndexOf(KindName());
  const double price = Settings::Of(GetScene()).GetUnitPrice(kind.value_or(kChainUnits.size()), _level);
  // Rounded to single precision as prices always were, while a float holds them; past that (a
  // unit hundreds of levels up) the double itself, rather than infinity.
  _price = price <= static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<double>(static_cast<float>(price))
                                                                           : price;
}

void Unit::UpdateIncome() {
  const std::optional<std::size_t> kind = ChainIndexOf(KindName());
  // Income belongs to the level already reached, price to the next step: a unit at level 1 earns
  // by entry 0 and is priced by entry 1. Before the purchase, level 0 asks for entry -1.
  _income = static_cast<float>(Settings::Of(GetScene()).GetUnitIncome(kind.value_or(kChainUnits.size()), _level - 1));
}

float Unit::GetIncomeWithPercent(float income) const {
  // With 20 percent, an income of 50 becomes 50 / 100 * 20 + 50 = 60, and the town bonus is then
  // applied to the 60.
  const float withMonument = income / 100.0f * static_cast<float>(GameContext::IncomePercent(GetScene())) + income;
  return GameContext::WithTownBonus(GetScene(), withMonument);
}

float Unit::LotIncome(std::int32_t lotLevel) const {
  // Lots at level 1 or below pay the plain income; the modifier starts at level 2.
  const float factor = lotLevel > 1 ? Settings::Of(GetScene()).houseIncomeModifier : 1.0f;
  return GetIncomeWithPercent(_income * factor);
}

void Unit::AddMoney(float income) {
  PlaySound(GetScene(), sound::kCoin);
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->AddIncome(static_cast<double>(income));
}

void Unit::AddStar() {
  if (starsController != nullptr) starsController->SpawnStars(1);
}

void Unit::UpdateUnitInfo() {
  UpdatePrice();
  UpdateIncome();
  UpdateTrail();
}

void Unit::UpdateTrail() {
  if (trail == nullptr) return;
  const GameManager* gm = GameManager::Instance(GetScene());
  const bool forced = gm != nullptr && gm->IsForced();
  engine::TweenEngine& tweens = GetScene().Tweens();
  engine::Trail* t = trail;
  auto tweenTime = [&](float end) {
    // Stops a fade still under way, so that a quick change of the boost doesn't leave two tweens
    // setting the same trail time.
    tweens.Kill(t);
    engine::DoFloat(
        tweens, t, &t->Object(), [t] { return t->Time(); }, [t](float v) { t->SetTime(v); }, end, 0.5f);
  };
  // _isForced remembers the state last acted on, so a tween starts when the boost begins or ends
  // and not on each frame in between.
  if (!_isForced && forced) {
    _isForced = true;
    tweenTime(0.4f);
  }
  if (_isForced && !forced) {
    _isForced = false;
    tweenTime(0.0f);
  }
}

void Unit::UpdateSpeed() {
  const GameManager* gm = GameManager::Instance(GetScene());
  if (follower == nullptr) return;
  follower->SetFollowSpeed(static_cast<float>(gm != nullptr ? gm->Speed() : 0.0));
  // GetMPS reads this copy. Without a game manager the speed is 0 and GetMPS gives 0.
  _speed = follower->FollowSpeed();
}

void Unit::ShowText(float income, const glm::vec3& pos, float duration) {
  if (incomeText != nullptr) ShowPopUp(*incomeText, income, pos, duration);
}

void Unit::ShowPopUp(engine::Label& label, float income, const glm::vec3& pos, float duration) {
  engine::RectTransform* rect = label.GetComponent<engine::RectTransform>();
  if (rect == nullptr) return;
  glm::vec2 canvasPoint(0.0f);
  const UIManager* ui = UIManager::Instance(GetScene());
  if (ui != nullptr && ui->Camera() != nullptr && ui->Canvas() != nullptr) {
    canvasPoint = ScreenTools::WorldToCanvasPosition(*ui->Camera(), {pos.x, pos.y + 2.0f, pos.z}, *ui->Canvas(), true);
  }
  // One label serves successive pop-ups: a rise left from the last one would keep moving it and
  // hide it too early.
  engine::KillTweens(*rect);
  rect->SetAnchoredPosition(canvasPoint);
  label.Object().SetActive(true);
  // The text is rebuilt when the amount changes. The flag covers the first call, when there is no
  // text yet whatever _popUpIncome holds.
  if (!_hasPopUpText || income != _popUpIncome) {
    _popUpText = "+" + UIManager::ConvertDouble(static_cast<double>(income));
    _popUpIncome = income;
    _hasPopUpText = true;
  }
  UIManager::SetText(label, _popUpText);
  engine::WorldObject* labelObject = &label.Object();
  engine::DoAnchorPosY(*rect, canvasPoint.y + 100.0f, duration).OnComplete([labelObject] {
    labelObject->SetActive(false);
  });
}

float Unit::GetMPS() const {
  const float length = follower != nullptr ? follower->Length() : 0.0f;
  // Length 60 at speed 3 gives a lap of 20 s; the absolute value keeps the lap positive when
  // driving backwards. No length and no speed give 0 / 0, which isn't a number, and the negated
  // test below catches that as well as 0.
  const float lapTime = length / std::fabs(_speed);
  // A stopped unit (infinite lap) earns nothing per second; a path of no length neither.
  if (!(lapTime > 0.0f)) return 0.0f;
  const MapController* map = MapController::Instance(GetScene());
  const float bought = map != nullptr ? static_cast<float>(map->BoughtCount()) : 0.0f;
  const float upgraded = map != nullptr ? static_cast<float>(map->UpgradedCount()) : 0.0f;
  // Upgraded lots are counted among the bought ones, hence the subtraction. With income 10, 5
  // bought, 2 of them upgraded and a modifier of 1.5, a lap brings 30 + 30 = 60, or 3 per second
  // over a 20 s lap before percentages.
  const float perLap = _income * (bought - upgraded) + _income * upgraded * Settings::Of(GetScene()).houseIncomeModifier;
  return GetIncomeWithPercent(perLap / lapTime);
}

}  // namespace game
