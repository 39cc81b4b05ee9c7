/*
 * Runs the monument's level, its models, and the star price and income bonus that follow from the
 * level. The price is kept in scene state and the bonus in the `GameContext`, so the static
 * readers need no monument instance. A level change runs as a chain: `ChangeModel` shrinks the old
 * model, `ShowLevelModel` swaps in and grows the new one, and `ApplyLevel` then refreshes price,
 * bonus and button. `Init` does that refresh at once, without the animation.
 */
#include "game/monument/CentralObject.h"

#include <algorithm>

#include "engine/tween/Tweens.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/core/UIManager.h"
#include "game/monument/MPSController.h"
#include "game/monument/CentralObjectButton.h"

namespace game {

void CentralObject::Describe(engine::FieldTable<CentralObject>& t) {
  t.Field("button", &CentralObject::button).Optional().Field("objects", &CentralObject::objects);
}

std::string CentralObject::PercentText(std::int32_t percent) { return "+" + std::to_string(percent) + "%"; }

std::int32_t CentralObject::GetPercent(std::int32_t level) const { return Settings::Of(GetScene()).CenterObjectPercent(level); }

namespace {
/// The star price of the next level, for the button and the tips.
struct MonumentPrice final : engine::SceneState {
  std::int32_t stars = 0;
};
}  // namespace

std::int32_t CentralObject::Percent(const engine::Scene& scene) { return GameContext::IncomePercent(scene); }

// Reads 0 until `UpdatePrice` has first run in this scene.
std::int32_t CentralObject::Price(const engine::Scene& scene) {
  const MonumentPrice* price = scene.FindState<MonumentPrice>();
  return price != nullptr ? price->stars : 0;
}

void CentralObject::SetPercent(engine::Scene& scene, std::int32_t percent) {
  GameContext::Of(scene).incomePercent = percent;
}

void CentralObject::UpdatePrice() {
  GetScene().State<MonumentPrice>().stars =
      Settings::Of(GetScene()).TownStarPrice(_level, GameContext::TownNumber(GetScene()));
}

// The bonus in force is the entry below the level, while the button advertises the entry at the
// level. At level 3 entry 2 applies and entry 3 is on offer; level 0 earns nothing.
void CentralObject::UpdatePercent() { SetPercent(GetScene(), _level < 1 ? 0 : GetPercent(_level - 1)); }

engine::Transform* CentralObject::Model(std::int32_t level) const {
  // Also guards the clamp below, whose upper bound would be -1 for an empty list.
  if (objects.empty()) return nullptr;
  const auto last = static_cast<std::int32_t>(objects.size()) - 1;
  return objects[static_cast<std::size_t>(std::clamp(level, 0, last))];
}

void CentralObject::Init() {
  // Must come before the button is set up, which reads the stored price back through `Price`.
  UpdatePrice();
  UpdatePercent();
  if (button != nullptr) {
    button->SetPrice(static_cast<double>(Price(GetScene()))).SetDescription(PercentText(GetPercent(_level))).SetAction([this] {
      Upgrade();
    });
  }
  _currentObject = Model(_level);
  Bounce();
}

void CentralObject::LoadData(std::int32_t level) {
  // A saved level past the last is taken as the last: the monument is full, and the next save
  // writes the clamped level.
  _level = std::clamp(level, 0, kLastLevel);
  Init();
  // `Init` pointed this at the level's model, but model 0 is the one on screen, so it has to be
  // the one that shrinks.
  _currentObject = Model(0);
  if (_level != 0) {
    if (MPSController* meter = MPSController::Instance(GetScene())) meter->SetNewCrown(PercentText(Percent(GetScene())));
  }
  ChangeModel();
}

void CentralObject::Upgrade() {
  // The level rises and the save is requested at once; the price and bonus follow only when the
  // animation ends, two steps of 0.3 s later.
  _level = std::min(_level + 1, kLastLevel);
  ChangeModel();
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->SaveData();
}

void CentralObject::ChangeModel() {
  if (_currentObject == nullptr) {
    // No model to shrink: the change keeps its timing all the same.
    Invoke("ShowLevelModel", kModelChangeTime, [this] { ShowLevelModel(); });
    return;
  }
  // Ends the endless breathing, which would otherwise work against the shrink.
  engine::KillTweens(*_currentObject);
  engine::DoScale(*_currentObject, 0.0f, kModelChangeTime).SetEase(engine::Ease::InBack).OnComplete([this] {
    ShowLevelModel();
  });
}

void CentralObject::ShowLevelModel() {
  if (_currentObject != nullptr) _currentObject->Object().SetActive(false);
  // The level is read here, not when the shrink began, so a level gained meanwhile shows its own
  // model. Old and new can be the same object, as after loading level 0; it is then switched off
  // and on again.
  _currentObject = Model(_level);
  if (_currentObject == nullptr) {
    Invoke("ApplyLevel", kModelChangeTime, [this] { ApplyLevel(); });
    return;
  }
  _currentObject->Object().SetActive(true);
  // The level's model may still breathe from `Init`; the grow-in replaces that.
  engine::KillTweens(*_currentObject);
  engine::DoScale(*_currentObject, 1.0f, kModelChangeTime).SetEase(engine::Ease::OutBounce).OnComplete([this] {
    ApplyLevel();
  });
}

void CentralObject::ApplyLevel() {
  UpdatePrice();
  UpdatePercent();
  if (button != nullptr) {
    button->SetPrice(static_cast<double>(Price(GetScene())));
    button->SetDescription(PercentText(GetPercent(_level)));
  }
  Bounce();
}

void CentralObject::Bounce() {
  if (_currentObject == nullptr) return;
  // Read before the tweens start. After a grow-in the scale is 1, so y swings between 1 and 1.05.
  const glm::vec3 s = _currentObject->LocalScale();
  engine::KillTweens(*_currentObject);
  engine::DoScale(*_currentObject, 1.0f, 0.1f);
  // The delay lets the return to scale 1 finish first. The loop has no end, so code that scales
  // the model must kill its tweens beforehand.
  engine::DoScale(*_currentObject, glm::vec3(s.x, s.y + 0.05f, s.z), 1.0f)
      .SetDelay(0.1f)
      .SetEase(engine::Ease::InOutQuad)
      .SetLoops(-1, engine::LoopType::Yoyo);
}

}  // namespace game
