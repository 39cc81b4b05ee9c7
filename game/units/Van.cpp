/*
 * Carries out the van's runs, from the horn to the save at the end. Spawn picks the model and
 * starts VanRoutine, which pays out in a loop, while Update keeps the run's clock and clears
 * _isActive when time is up. The routine notices that flag after its current wait, shrinks the
 * model and lets EndRun raise the level and hide the van. Both sides share _isActive and _time, so
 * a change to one needs a look at the other.
 */
#include "game/units/Van.h"

#include <algorithm>

#include "engine/core/GameTime.h"
#include "engine/core/Scene.h"
#include "engine/path/PathFollower.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "game/core/GameContext.h"
#include "game/core/GameManager.h"
#include "game/core/Settings.h"
#include "game/stars/StarsController.h"
#include "game/units/UnitController.h"
#include "game/core/Sounds.h"

namespace game {

namespace {
/// How far from the model a payout's pop-up may appear, along x and z, world units.
constexpr float kPopUpSpread = 2.0f;
}  // namespace

void Van::Describe(engine::FieldTable<Van>& t) {
  DescribeUnit(t);
  t.Field("forceFX", &Van::forceFX).Field("texts", &Van::texts).Field("vanModels", &Van::vanModels);
}

void Van::Start() { _transform = &GetTransform(); }

void Van::UpdateIncome() {
  _income = GameContext::WithTownBonus(GetScene(), static_cast<float>(Settings::Of(GetScene()).GetVanIncome(_level)));
}

// At level 7 no run is left, so the values last worked out stay as they are.
void Van::UpdateUnitInfo() {
  if (_level <= kLastRunLevel) Unit::UpdateUnitInfo();
}

float Van::GetMPS() const {
  return GameContext::WithTownBonus(GetScene(), static_cast<float>(Settings::Of(GetScene()).GetVanIncome(_level))) * 2.0f;
}

engine::WorldObject* Van::ModelForLevel() const {
  if (vanModels.empty()) return nullptr;
  const std::size_t last = vanModels.size() - 1;
  // With seven models, level 7 gives min(7, 6) = 6, the last one. A negative level is caught
  // before the cast, which would turn it into a huge index and pick the last model too.
  const std::size_t index = _level < 0 ? 0 : std::min(static_cast<std::size_t>(_level), last);
  return vanModels[index];
}

void Van::Spawn(bool isLoad) {
  // Set before the routine starts, since its loop runs only while this is true.
  _isActive = true;
  // A level without a model of its own shows the last one; with no model at all the run goes
  // on with the body it has.
  if (engine::WorldObject* model = ModelForLevel()) body = &model->GetTransform();
  if (body != nullptr) body->Object().SetActive(true);
  Unit::Spawn(isLoad);
  if (!isLoad) PlaySound(GetScene(), sound::kHorn);
  // The grow-in takes 0.5 s; waiting 0.7 s lets Bounce read the full scale as its starting point.
  Invoke("Bounce", 0.7f, [this] { Bounce(); });
  if (fx != nullptr) fx->Play();
  StartRoutine(VanRoutine());
}

void Van::Load(std::int32_t level, double position) {
  // Set here as well as in Start, so restoring does not depend on Start having run.
  _transform = &GetTransform();
  if (follower != nullptr) follower->SetPosition(position);
  _level = level;
  _isActive = false;
  if (body != nullptr) body->Object().SetActive(false);
  Object().SetActive(false);
  // Comes after the level is set, because price and income are worked out from it.
  UpdateUnitInfo();
}

void Van::Bounce() {
  if (body == nullptr) return;
  const glm::vec3 s = body->LocalScale();
  // From a scale of (1, 1, 1) the body goes to (0.85, 1.15, 1) and back, 0.5 s each way. The loop
  // has no end of its own; VanRoutine kills it before the shrink.
  engine::DoScale(*body, {s.x - 0.15f, s.y + 0.15f, s.z}, 0.5f)
      .SetEase(engine::Ease::InOutQuad)
      .SetLoops(-1, engine::LoopType::Yoyo);
}

void Van::Update() {
  // Refreshed each frame, so the next payout uses the current income.
  UpdateUnitInfo();
  UpdateSpeed();
  if (_isActive) {
    const float dt = DeltaTime();
    _time += dt;
    _starTime += dt;
    if (engine::TimeReached(_starTime, kStarInterval)) {
      // Starting again from 0 drops the overshoot of the frame. A 15 s run gives three stars, at
      // about 4, 8 and 12 s.
      _starTime = 0.0f;
      AddStar();
    }
    if (engine::TimeReached(_time, kRunTime)) _isActive = false;
  }
  const GameManager* gm = GameManager::Instance(GetScene());
  const bool forced = gm != nullptr && gm->IsForced();
  // The flag remembers the last state, so the effect is switched only when the boost begins or
  // ends.
  if (!_isForceFXEnabled && forced) {
    _isForceFXEnabled = true;
    if (forceFX != nullptr) forceFX->SetActive(true);
  }
  if (_isForceFXEnabled && !forced) {
    _isForceFXEnabled = false;
    if (forceFX != nullptr) forceFX->SetActive(false);
  }
}

void Van::ShowText(float income, const glm::vec3& pos, float duration) {
  if (texts.empty()) return;
  const int pick = GetScene().GetRandom().Range(0, static_cast<int>(texts.size()));
  // An empty slot in the list only skips the pop-up; the money was credited before this call.
  if (engine::Label* label = texts[static_cast<std::size_t>(pick)]) ShowPopUp(*label, income, pos, duration);
}

engine::Routine Van::VanRoutine() {
  // The clock still holds the previous run's 15 s or more, which would end the new run at once.
  _time = 0.0f;
  _starTime = 0.0f;
  engine::Random& random = GetScene().GetRandom();
  // About 15 / 0.3 = 50 payouts a run.
  while (_isActive) {
    co_await engine::WaitSeconds(kPayoutInterval);
    // The payout after a wait is made even when the run ended during that wait.
    const glm::vec3 p = body != nullptr ? body->Position() : GetTransform().Position();
    const float rx = random.Range(-kPopUpSpread, kPopUpSpread);
    const float rz = random.Range(-kPopUpSpread, kPopUpSpread);
    AddMoney(_income);
    ShowText(_income, {p.x + rx, p.y, p.z + rz}, 1.0f);
  }
  if (fx != nullptr) fx->Play();
  if (body == nullptr) {
    EndRun();
    co_return;
  }
  // The endless bounce works on the same scale and would fight the shrink.
  engine::KillTweens(*body);
  engine::DoScale(*body, 0.0f, 0.5f).SetEase(engine::Ease::InOutBack).OnComplete([this] { EndRun(); });
}

void Van::EndRun() {
  if (body != nullptr) body->Object().SetActive(false);
  // An effect outside the van's own subtree would otherwise stay on until the next run.
  if (_isForceFXEnabled) {
    _isForceFXEnabled = false;
    if (forceFX != nullptr) forceFX->SetActive(false);
  }
  Object().SetActive(false);
  // Raised before saving, so the record counts this run. After the first run it goes from 0 to 1,
  // the lowest level the unit controller writes.
  _level += 1;
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->SaveData();
  _isActive = false;
  // The run made at level 6 ends at 7, and the button is not offered again.
  if (_level <= kLastRunLevel) {
    if (UnitController* units = UnitController::Instance(GetScene())) units->OfferVan();
  }
}

}  // namespace game
