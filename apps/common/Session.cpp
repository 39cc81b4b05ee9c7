/*
 * Builds a playable town from its options and a store, reports on it, and closes it. The
 * constructor sets up settings, random seed, store and platform services before it loads the
 * scene, then checks the scene and begins it. Shutdown takes a last summary while the objects
 * still exist, then ends the scene; a later state dump pairs that summary with the records still
 * readable in the store. Two free functions turn the store's status into messages for the player,
 * before the start and at exit.
 */
#include "apps/common/Session.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/DataError.h"

#include "engine/anim/Animator.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneLoader.h"
#include "game/core/GameManager.h"
#include "game/core/LastSeen.h"
#include "game/progress/AwayController.h"
#include "game/town/Registration.h"
#include "game/town/SceneCheck.h"
#include "game/core/Preferences.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/core/UnitKinds.h"
#include "game/monument/CentralObject.h"
#include "game/neighbourhood/MapController.h"
#include "game/units/Unit.h"
#include "game/units/UnitController.h"

namespace app {

namespace {
/// The records a state dump shows: the game's, each unit's, the player's preferences, the
/// device's last-seen time, then which town it is (a first town from before towns has no such
/// record).
std::vector<std::string_view> RecordKeys() {
  std::vector<std::string_view> keys{game::SaveManager::kGameDataKey};
  for (std::string_view unit : game::UnitRecordKeys()) keys.push_back(unit);
  keys.push_back(game::Preferences::kKey);
  keys.push_back(game::LastSeen::kKey);
  keys.push_back(game::SaveManager::kTownKey);
  return keys;
}
}

// The kinds that are not ready split in two: a store in use names the other copy, and an
// unavailable one falls through to the general message after the switch.
std::optional<std::string> StoreProblem(const engine::KeyValueStore& store) {
  const engine::KeyValueStore::OpenStatus status = store.Status();
  switch (status.access) {
    case engine::KeyValueStore::Access::kReady:
      return std::nullopt;
    case engine::KeyValueStore::Access::kInUse:
      return "this town is already open in another copy of the game (" + status.detail + "); close that one first";
    case engine::KeyValueStore::Access::kUnavailable:
      break;
  }
  return "the save cannot be opened (" + status.detail +
         "); the game stops so that a fresh town does not replace it, and nothing was changed";
}

std::optional<std::string> UnsavedAtExit(const engine::KeyValueStore& store) {
  const std::optional<engine::KeyValueStore::Trouble> trouble = store.CurrentTrouble();
  if (!trouble) return std::nullopt;
  // The steady clock keeps the span right when the system time is changed. Whole seconds are cut,
  // not rounded: 125.9 s reads "2 min 5 s".
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - trouble->since).count();
  std::string span = "less than a second";
  if (seconds >= 60) {
    span = std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  } else if (seconds >= 1) {
    span = std::to_string(seconds) + " s";
  }
  return "not saved: the last " + span + " of play (" + trouble->reason +
         "); the save holds the town as it was before then";
}

// A variable that is set but empty counts as unset. With neither variable the folder is relative
// to the working directory.
std::filesystem::path DefaultSaveDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "tiny-town";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local/share/tiny-town";
  }
  return "tiny-town-save";
}

// The order of the steps matters: objects loaded or woken below can rely on the settings, seed,
// store, screen and services already being in place. If a step throws, the destructor does not
// run, so `Shutdown` is not called for a half-built session.
Session::Session(const SessionOptions& options, std::unique_ptr<engine::KeyValueStore> store)
    : _store(std::move(store)), _scene(std::make_unique<engine::Scene>()) {
  engine::Resources::SetRoot(options.assetDir);
  game::RegisterComponents();
  // A bad balance asset stops the start here, with its message.
  if (options.balanceFile.empty()) {
    game::Settings::Use(*_scene, game::Settings::Load());
  } else {
    std::ifstream in(options.balanceFile);
    if (!in) throw engine::DataError(options.balanceFile.string() + ": cannot read the balance asset");
    std::stringstream text;
    text << in.rdbuf();
    game::Settings::Use(*_scene, std::make_unique<game::Settings>(game::Settings::Parse(text.str(), options.balanceFile.string())));
  }
  _scene->GetRandom().Seed(options.seed);
  _scene->SetStore(_store.get());
  _scene->GetScreen() = options.screen;
  if (options.haptics != nullptr) _scene->SetHaptics(options.haptics);
  _scene->SetAudio(options.audio);
  _scene->SetClock(options.clock);
  engine::SceneLoader::LoadFile(*_scene, options.sceneFile);
  engine::LoadAnimatorControllers(*_scene);
  // Checked after loading but before `Begin`, so an unplayable scene stops the start before it
  // wakes. The two file names, the balance one being whichever asset was really used, are passed
  // along for its messages.
  game::RequirePlayableScene(*_scene, game::Settings::Of(*_scene), options.sceneFile,
                             options.balanceFile.empty() ? engine::Resources::FileFor(game::Settings::kResourcePath).string()
                                                         : options.balanceFile.string());
  _scene->Begin();
}

// `_scene` is declared after `_store` and so is destroyed first; the store outlives the scene that
// points to it.
Session::~Session() { Shutdown(); }

void Session::Shutdown() {
  // A scene without objects has nothing left to close. This lets the destructor call in again
  // after an explicit shutdown without replacing `_finalSummary`.
  if (!_scene || _scene->Objects().empty()) return;
  // Must come before the scene's shutdown, since `Summary` reads the live objects.
  _finalSummary = std::make_unique<nlohmann::json>(Summary());
  _scene->Shutdown();
}

nlohmann::json Session::DumpState() const {
  nlohmann::json records = nlohmann::json::object();
  for (std::string_view key : RecordKeys()) {
    // A key the store does not hold is left out of the dump, not written as empty.
    if (auto v = _store->GetString(key)) records[std::string(key)] = *v;
  }
  // An empty scene means the live state is gone: the saved summary is used, or JSON null if none
  // was taken.
  return {{"records", records}, {"summary", _scene->Objects().empty() ? (_finalSummary ? *_finalSummary : nlohmann::json()) : Summary()}};
}

// Each part is written only when its object is found in the scene, so readers must allow for
// missing keys.
nlohmann::json Session::Summary() const {
  nlohmann::json summary = nlohmann::json::object();
  if (const game::GameManager* gm = game::GameManager::Instance(*_scene)) {
    summary["money"] = gm->Money();
    summary["stars"] = gm->Stars();
  }
  if (const game::CentralObject* monument = game::CentralObject::Instance(*_scene)) summary["monumentLevel"] = monument->Level();
  if (const game::MapController* map = game::MapController::Instance(*_scene)) summary["lotLevels"] = map->GetSegmentsLevels();
  if (const game::UnitController* units = game::UnitController::Instance(*_scene)) {
    nlohmann::json levels = nlohmann::json::object();
    // Skips empty slots, for the chain and the van alike; levels are keyed by the unit's kind
    // name.
    auto add = [&levels](const game::Unit* unit) {
      if (unit != nullptr) levels[std::string(unit->KindName())] = unit->Level();
    };
    for (const game::Unit* unit : units->chain) add(unit);
    add(units->GetVan());
    summary["unitLevels"] = levels;
  }
  // Only where the run has a wall clock: without one nothing is ever owed.
  if (const game::AwayController* away = game::AwayController::Instance(*_scene); away != nullptr && _scene->Clock() != nullptr) {
    // When nothing is waiting both keys are still written, as 0.0.
    const std::optional<game::AwayController::Waiting> owed = away->Owed();
    summary["awayOwed"] = owed ? owed->money : 0.0;
    summary["awayOwedSeconds"] = owed ? owed->seconds : 0.0;
  }
  return summary;
}

}  // namespace app
