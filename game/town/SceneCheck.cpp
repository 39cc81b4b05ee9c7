/*
 * Compares the list lengths in the settings and the scene's components with what the town needs.
 * `CheckScene` gathers every mismatch as text instead of stopping at the first, and
 * `RequirePlayableScene` turns a non-empty result into one exception. A missing map, monument or
 * unit controller is itself a problem, while a missing van or van button only skips its own
 * checks.
 */
#include "game/town/SceneCheck.h"

#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "game/core/Settings.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/ui/VanButton.h"
#include "game/units/UnitController.h"
#include "game/units/Van.h"

namespace game {

namespace {

// Returns the first match in the scene's object order, or null when no object carries a `T`.
template <class T>
T* FindComponent(const engine::Scene& scene) {
  for (const auto& o : scene.Objects()) {
    if (T* c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

std::string Entries(std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

// Longer lists pass. Three prices for four models read "centerObjectPrices has 3 entries, needs 4
// (one per monument model; the scene has 4)".
void NeedAtLeast(std::vector<std::string>& problems, const char* field, std::size_t have, std::size_t need,
                 const std::string& what) {
  if (have < need) {
    problems.push_back(std::string(field) + " has " + Entries(have) + ", needs " + std::to_string(need) + " (" + what +
                       ")");
  }
}

}  // namespace

std::vector<std::string> CheckScene(const engine::Scene& scene, const Settings& settings) {
  std::vector<std::string> problems;
  if (const MapController* map = FindComponent<MapController>(scene)) {
    for (const std::string& p : map->Validate(settings)) problems.push_back(p);
  } else {
    problems.push_back("the scene has no MapController");
  }
  if (const CentralObject* monument = FindComponent<CentralObject>(scene)) {
    const std::size_t models = monument->objects.size();
    const std::string what = "one per monument model; the scene has " + std::to_string(models);
    NeedAtLeast(problems, "centerObjectPrices", settings.centerObjectPrices.size(), models, what);
    NeedAtLeast(problems, "centerObjectPercents", settings.centerObjectPercents.size(), models, what);
    // The lists above are measured against the scene's own model count, so equally short lists
    // would pass with too few models. This ties the count itself to the levels, which start at 0,
    // hence the + 1.
    if (models < CentralObject::kLastLevel + 1) {
      problems.push_back("CentralObject.objects has " + Entries(models) + ", needs " +
                         std::to_string(CentralObject::kLastLevel + 1) + " (one model per level)");
    }
  } else {
    problems.push_back("the scene has no CentralObject");
  }
  if (const Van* van = FindComponent<Van>(scene)) {
    // Levels count from 0, so a last level of 6 needs 7 entries. The messages spell out "0 to 6"
    // by hand and must follow any change of `kLastRunLevel`.
    const std::size_t runs = Van::kLastRunLevel + 1;
    NeedAtLeast(problems, "baseIncomeVan", settings.baseIncomeVan.size(), runs, "the van's levels 0 to 6");
    NeedAtLeast(problems, "Van.vanModels", van->vanModels.size(), runs, "one model per van level 0 to 6");
  }
  if (const VanButton* button = FindComponent<VanButton>(scene)) {
    NeedAtLeast(problems, "VanButton.icons", button->icons.size(), Van::kLastRunLevel + 1,
                "one sprite per van level 0 to 6");
  }
  if (FindComponent<UnitController>(scene) == nullptr) problems.push_back("the scene has no UnitController");
  return problems;
}

void RequirePlayableScene(const engine::Scene& scene, const Settings& settings, const std::string& sceneFile,
                          const std::string& settingsFile) {
  const std::vector<std::string> problems = CheckScene(scene, settings);
  if (problems.empty()) return;
  std::string message = sceneFile + " does not fit " + settingsFile + ":";
  for (const std::string& p : problems) message += "\n  " + p;
  throw engine::DataError(message);
}

}  // namespace game
