/*
 * Throws stars as clones of a template. A throw picks a landing point, around one target for a
 * local spawner or around one of several points for the global one, then places the clone at the
 * spawner, reports it to the game manager and starts its jump. The global spawner also runs a
 * timer that purchases set back to zero, through listeners added in Start and removed in
 * OnDestroy.
 */
#include "game/stars/StarsController.h"

#include "engine/core/Delegate.h"
#include "engine/core/GameTime.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "game/stars/Star.h"
#include "game/tips/TipsManager.h"
#include "game/core/GameContext.h"
#include "game/core/GameManager.h"

namespace game {

namespace {
constexpr float kJumpHeight = 5.0f;
constexpr float kJumpSeconds = 0.7f;
constexpr float kLocalRadius = 4.0f;
constexpr float kGlobalRadius = 2.0f;
constexpr float kLandingHeight = 1.5f;
constexpr float kBandHalfWidth = 2.0f;

// Builds an equal delegate at each call, so Remove can find what Add put in without the spawner
// keeping a copy.
engine::Delegate<void()> ResetListener(StarsController* self) {
  return engine::Delegate<void()>::Bind<&StarsController::ResetTimer>(self);
}
}  // namespace

void StarsController::Describe(engine::FieldTable<StarsController>& t) {
  t.Field("starPrefab", &StarsController::starPrefab)
      .Optional()
      .Field("targetPoint", &StarsController::targetPoint)
      .Optional()
      .Field("globalPoints", &StarsController::globalPoints)
      .Field("isGlobal", &StarsController::isGlobal);
}

float StarsController::OutsideMonumentBand(float x, engine::Random& random) {
  if (x <= -kBandHalfWidth || x >= kBandHalfWidth) return x;
  // The upper bound is exclusive, so the draw is 0 or 1: an x of 0.5 goes to -2 or 2 with equal
  // chance, while an x of exactly 2 has already returned without a draw.
  return random.Range(0, 2) == 1 ? -kBandHalfWidth : kBandHalfWidth;
}

void StarsController::Start() {
  if (!isGlobal) return;
  GameContext::Of(GetScene()).unitBuyUpgrade.Add(ResetListener(this));
  GameContext::Of(GetScene()).lotBuyUpgrade.Add(ResetListener(this));
}

void StarsController::OnDestroy() {
  // Removing a listener that was never added (a spawner destroyed before its start) does nothing.
  if (!isGlobal) return;
  GameContext::Of(GetScene()).unitBuyUpgrade.Remove(ResetListener(this));
  GameContext::Of(GetScene()).lotBuyUpgrade.Remove(ResetListener(this));
}

void StarsController::Update() {
  if (isGlobal) Timer();
}

void StarsController::Timer() {
  _time += DeltaTime();
  if (engine::TimeReached(_time, _spawnTime)) {
    // Cleared before the throw and whether or not it succeeds, so a spawner with nowhere to throw
    // tries again after a full interval, not on the next frame.
    _time = 0.0f;
    SpawnStars(1);
  }
}

void StarsController::SpawnStars(std::int32_t count) {
  if (starPrefab == nullptr) return;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::optional<glm::vec3> landing = isGlobal ? GetGlobalPoint() : GetPoint();
    // One missing landing point ends the whole batch, not just this star.
    if (!landing) return;
    ThrowStar(*landing);
  }
}

void StarsController::ThrowStar(const glm::vec3& landing) {
  engine::WorldObject& clone = GetScene().Instantiate(starPrefab->Object(), nullptr);
  engine::Transform& t = clone.GetTransform();
  t.SetPosition(GetTransform().Position());
  t.SetRotation(starPrefab->GetTransform().Rotation());
  // The template is inactive, so the clone is switched on only after it has its place and
  // rotation.
  clone.SetActive(true);
  Star* star = clone.GetComponent<Star>();
  // Counted at the throw, before the jump; the star itself reports the pickup later.
  if (GameManager* gm = GameManager::Instance(GetScene())) gm->StarThrown();
  // The jump ends with the clone if it is collected or destroyed first, without its callback.
  engine::DoJump(t, landing, kJumpHeight, 1, kJumpSeconds).OnComplete([star] { star->StartParticle(); });
}

std::optional<glm::vec3> StarsController::GetPoint() {
  const engine::Transform& centre = targetPoint != nullptr ? *targetPoint : GetTransform();
  const glm::vec3 u = GetScene().GetRandom().InsideUnitSphere();
  const glm::vec3 c = centre.Position();
  // Only x and z of the random vector are used, so the height is fixed: a centre at x = 10 with
  // u.x = 0.5 lands at x = 12.
  return glm::vec3(c.x + kLocalRadius * u.x, c.y + kLandingHeight, c.z + kLocalRadius * u.z);
}

std::optional<glm::vec3> StarsController::GetGlobalPoint() {
  if (globalPoints.empty()) return std::nullopt;
  engine::Random& random = GetScene().GetRandom();
  const int index = _isFirstStar ? 0 : random.Range(0, static_cast<int>(globalPoints.size()));
  engine::Transform* point = globalPoints[static_cast<std::size_t>(index)];
  if (point == nullptr) return std::nullopt;
  targetPoint = point;
  const glm::vec3 u = random.InsideUnitSphere();
  const glm::vec3 c = point->Position();
  // The band is applied after the spread, since a point outside it can still scatter inside: 3 + 2
  // * -0.75 = 1.5, which moves to -2 or 2.
  const float x = OutsideMonumentBand(c.x + kGlobalRadius * u.x, random);
  const glm::vec3 landing(x, c.y + kLandingHeight, c.z + kGlobalRadius * u.z);
  if (_isFirstStar) {
    if (TipsManager* tips = TipsManager::Instance(GetScene())) tips->ShowDialogTip(TipsManager::Star, landing, kStarTipText);
  }
  // Cleared only once a landing point exists, so a throw that found none does not use up the first
  // star and its tip.
  _isFirstStar = false;
  return landing;
}

}  // namespace game
