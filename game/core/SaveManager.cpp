#include "game/core/SaveManager.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/core/Scene.h"
#include "engine/store/KeyValueStore.h"
#include "game/core/GameContext.h"
#include "game/core/Settings.h"

namespace game {

engine::KeyValueStore* SaveManager::Store() const { return GetScene().Store(); }

void SaveManager::Awake() {
  ReadTown();
  engine::KeyValueStore* store = Store();
  if (store == nullptr || !store->HasKey(kGameDataKey)) return;
  const std::string text = store->GetString(kGameDataKey).value_or("");
  std::optional<GameData> data = GameData::Parse(text);
  if (!data) {
    // A fresh game would overwrite the only copy of the player's progress at its first save.
    SetAside(kGameDataKey, text);
    return;
  }
  _gameData = std::move(data);
  _centralObjectLevel = _gameData->centralObjectLevel;
  // Amounts below zero cannot be earned or spent into; they load as none. Money past the top
  // (a number too large for a double reads as infinite) loads as the top.
  _stars = std::max(_gameData->stars, 0);
  _starsInTown = std::max(_gameData->starsInTown, 0);
  const double money = _gameData->money;
  _money = std::isnan(money) || money <= 0.0 ? 0.0 : std::min(money, kMaxMoney);
  GameContext::Of(GetScene()).isFirstLoad = false;
}

void SaveManager::ReadTown() {
  engine::KeyValueStore* store = Store();
  if (store == nullptr || !store->HasKey(kTownKey)) return;
  const std::string text = store->GetString(kTownKey).value_or("");
  const std::optional<TownData> town = TownData::Parse(text);
  if (!town) {
    SetAside(kTownKey, text);
    return;
  }
  _townNumber = town->number;
  if (_townNumber <= 1) return;
  GameContext& context = GameContext::Of(GetScene());
  context.townNumber = _townNumber;
  context.townBonusPercent = Settings::Of(GetScene()).TownBonusPercent(_townNumber);
  // A founded town starts without a game record, as the first did, but its player has seen the
  // first-run tips already.
  context.isFirstLoad = false;
}

void SaveManager::SetAside(std::string_view key, const std::string& text) {
  engine::KeyValueStore* store = Store();
  // Every unreadable text is kept: "<key>.unreadable", then "<key>.unreadable.2", ... The same
  // text met again (no save replaced it since) is already kept.
  const std::string base = std::string(key) + std::string(kUnreadableSuffix);
  std::string asideKey = base;
  for (int n = 2; store->HasKey(asideKey); ++n) {
    if (store->GetString(asideKey) == text) return;
    asideKey = base + "." + std::to_string(n);
  }
  std::cerr << "save: the record \"" << key << "\" cannot be read; it is kept under \"" << asideKey
            << "\" and the game goes on without it\n";
  store->SetString(asideKey, text);
  store->Save();
}

bool SaveManager::HasSegmentLevel(std::int32_t index) const {
  return _gameData && _gameData->segmentsLevels && index >= 0 &&
         static_cast<std::size_t>(index) < _gameData->segmentsLevels->size();
}

std::int32_t SaveManager::GetSegmentLevel(std::int32_t index) const {
  return HasSegmentLevel(index) ? (*_gameData->segmentsLevels)[static_cast<std::size_t>(index)] : 0;
}

std::optional<UnitData> SaveManager::GetUnitData(std::string_view key) {
  engine::KeyValueStore* store = Store();
  if (store == nullptr || !store->HasKey(key)) return std::nullopt;
  const std::string text = store->GetString(key).value_or("");
  std::optional<UnitData> data = UnitData::Parse(text);
  if (!data) {
    SetAside(key, text);
  } else {
    // A record is written only for a bought unit: a level below 1 is read as the first.
    data->level = std::clamp(data->level, 1, kMaxUnitLevel);
  }
  return data;
}

bool SaveManager::HasUnitRecord(std::string_view key) const {
  const engine::KeyValueStore* store = Store();
  return store != nullptr && store->HasKey(key);
}

void SaveManager::SaveUnit(std::string_view key, std::int32_t level, double position) {
  engine::KeyValueStore* store = Store();
  if (store == nullptr) return;
  UnitData().SetPosition(position).SetLevel(level).WriteData(_record);
  store->SetString(key, _record);
  if (_savingSoon) store->SaveSoon(); else store->Save();
}

void SaveManager::SaveGameData(double money, std::int32_t stars, std::int32_t starsInTown,
                               std::int32_t centralObjectLevel, const std::vector<std::int32_t>& segmentsLevels) {
  if (!_gameData) _gameData = GameData();
  _gameData->SetMoney(money).SetStars(stars).SetStarsInTown(starsInTown).SetCentralObjectLevel(centralObjectLevel);
  // In place: the kept levels' buffer is reused.
  if (!_gameData->segmentsLevels) _gameData->segmentsLevels.emplace();
  _gameData->segmentsLevels->assign(segmentsLevels.begin(), segmentsLevels.end());
  engine::KeyValueStore* store = Store();
  if (store == nullptr) return;
  _gameData->WriteData(_record);
  store->SetString(kGameDataKey, _record);
  if (_savingSoon) store->SaveSoon(); else store->Save();
}

}  // namespace game
