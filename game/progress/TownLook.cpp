/*
 * Dresses the town: TownLooks picks one entry of its list from the town's number, and that
 * TownLook writes its colours into the materials and, if it has one, hands its atmosphere to the
 * scene. The pick is made once, in Awake, so a later change of number does not change the look.
 */
#include "game/progress/TownLook.h"

#include <glm/geometric.hpp>

#include "engine/core/Scene.h"
#include "game/core/GameContext.h"

namespace game {

void TownLook::Describe(engine::FieldTable<TownLook>& t) {
  t.Field("lookName", &TownLook::lookName)
      .Field("materials", &TownLook::materials)
      .Field("colors", &TownLook::colors)
      .Field("hasAtmosphere", &TownLook::hasAtmosphere)
      .Field("toSun", &TownLook::toSun)
      .Field("sunColor", &TownLook::sunColor)
      .Field("skyAmbient", &TownLook::skyAmbient)
      .Field("groundAmbient", &TownLook::groundAmbient)
      .Field("skyTop", &TownLook::skyTop)
      .Field("skyHorizon", &TownLook::skyHorizon)
      .Field("skyBottom", &TownLook::skyBottom)
      .Field("fogColor", &TownLook::fogColor)
      .Field("fogStart", &TownLook::fogStart)
      .Field("fogEnd", &TownLook::fogEnd)
      .Field("fogStrength", &TownLook::fogStrength);
}

engine::Atmosphere TownLook::GetAtmosphere() const {
  engine::Atmosphere a;
  // Scaled to length 1, so the field may hold a direction of any length but zero.
  a.toSun = glm::normalize(toSun);
  a.sunColor = glm::vec3(sunColor);
  a.skyAmbient = glm::vec3(skyAmbient);
  a.groundAmbient = glm::vec3(groundAmbient);
  a.skyTop = glm::vec3(skyTop);
  a.skyHorizon = glm::vec3(skyHorizon);
  a.skyBottom = glm::vec3(skyBottom);
  a.fogColor = glm::vec3(fogColor);
  a.fogStart = fogStart;
  a.fogEnd = fogEnd;
  a.fogStrength = fogStrength;
  return a;
}

void TownLook::Apply(engine::Scene& scene) const {
  // Pairs run to the end of the shorter list: with 3 materials and 2 colours the third material is
  // left alone.
  for (std::size_t i = 0; i < materials.size() && i < colors.size(); ++i) {
    if (materials[i] != nullptr) materials[i]->color = colors[i];
  }
  if (hasAtmosphere) engine::SceneAtmosphere::Set(scene, GetAtmosphere());
}

void TownLooks::Describe(engine::FieldTable<TownLooks>& t) { t.Field("looks", &TownLooks::looks); }

std::size_t TownLooks::LookIndex(std::int32_t town, std::size_t count) {
  if (count == 0) return 0;
  // Numbers below 1 count as town 1, which keeps the unsigned value from wrapping; with 4 looks,
  // town 6 gives 5 % 4 = 1.
  const auto from0 = static_cast<std::size_t>(town > 1 ? town - 1 : 0);
  return from0 % count;
}

void TownLooks::Awake() {
  if (looks.empty()) return;
  const TownLook* look = looks[LookIndex(GameContext::TownNumber(GetScene()), looks.size())];
  if (look == nullptr) return;
  look->Apply(GetScene());
  _applied = look;
}

}  // namespace game
