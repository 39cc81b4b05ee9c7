/*
 * Connects the house lots of a scene with their buttons, saved levels, unlock rules and taxi
 * passengers. LoadData numbers the lots through Init and then restores each one; that number is
 * the lot's position in `segments`, and GetAvailable and the saved levels rely on it. Bought lots
 * collect in boughtSegments, from which SpawnPassenger draws a waiting place for SpawnRoutine to
 * fill after a delay. Validate reports scene and settings lists that do not fit together.
 */
#include "game/neighbourhood/MapController.h"

#include <algorithm>

#include <glm/vec3.hpp>

#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "game/core/SaveManager.h"
#include "game/core/Settings.h"
#include "game/neighbourhood/Segment.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/neighbourhood/Passenger.h"

namespace game {

namespace {

constexpr std::int32_t kBought = 1;
constexpr std::int32_t kUpgraded = 2;
/// Passengers the pool takes turns with.
constexpr std::size_t kPoolSize = 2;

std::string Entries(std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }
std::string Lots(std::size_t n) { return std::to_string(n) + (n == 1 ? " lot" : " lots"); }

}  // namespace

void MapController::Describe(engine::FieldTable<MapController>& t) {
  t.Field("segments", &MapController::segments)
      .Field("passengers", &MapController::passengers)
      .Field("buttons", &MapController::buttons);
}

void MapController::Init() {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment* lot = segments[i];
    if (lot == nullptr) continue;
    // A scene with more lots than buttons leaves the extra lots without one; `Validate` says so.
    lot->SetButton(i < buttons.size() ? buttons[i] : nullptr);
    lot->SetIndex(static_cast<std::int32_t>(i));
  }
}

void MapController::LoadData(SaveManager& saveManager) {
  // Gives every lot its button and index before Load or its own Init runs.
  Init();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment* lot = segments[i];
    if (lot == nullptr) continue;
    const auto index = static_cast<std::int32_t>(i);
    if (saveManager.IsData() && saveManager.HasSegmentLevel(index)) {
      // Forces a saved level into 0 to 2: 7 becomes 2 and -1 becomes 0.
      lot->Load(std::clamp(saveManager.GetSegmentLevel(index), 0, kUpgraded));
    } else {
      lot->Init();
    }
  }
}

namespace {
/// What the lots share with the floors above them, per game.
struct LotsShared final : engine::SceneState {
  engine::Event<> firstLotBought;
  std::function<bool()> firstLotsOpen;
};
}  // namespace

engine::Event<>& MapController::OnFirstLotBought(engine::Scene& scene) { return scene.State<LotsShared>().firstLotBought; }

void MapController::OpenFirstLotsWhen(engine::Scene& scene, std::function<bool()> isOpen) {
  // Replaces any earlier condition. An empty function keeps the first two lots closed.
  scene.State<LotsShared>().firstLotsOpen = std::move(isOpen);
}

void MapController::AddBoughtSegment(Segment& segment) {
  // A lot listed twice would be drawn twice as often by SpawnPassenger.
  if (std::find(boughtSegments.begin(), boughtSegments.end(), &segment) != boughtSegments.end()) return;
  boughtSegments.push_back(&segment);
}

std::int32_t MapController::UpgradedCount() const {
  std::int32_t n = 0;
  for (const Segment* s : segments) n += s != nullptr && s->Level() > kBought ? 1 : 0;
  return n;
}

bool MapController::GetAvailable(std::int32_t index, std::int32_t level) const {
  auto levelOf = [this](std::int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= segments.size() || segments[static_cast<std::size_t>(i)] == nullptr) {
      return 0;
    }
    return segments[static_cast<std::size_t>(i)]->Level();
  };
  // Level 1 asks about the upgrade, which goes in order: lot 3 needs lot 2 at level 2, while lot 0
  // has no lot before it to wait for. Other levels ask about the purchase, handled below.
  if (level == kBought) return AreUpgradesAvailable() && (index < 1 || levelOf(index - 1) == kUpgraded);
  if (index < 2) {
    // The shared state may not exist yet; the first two lots then count as closed.
    const LotsShared* shared = GetScene().FindState<LotsShared>();
    return shared != nullptr && shared->firstLotsOpen && shared->firstLotsOpen();
  }
  // A purchase looks two lots back, so lot 3 opens once lot 1 is bought, whether or not lot 2 is.
  return levelOf(index - 2) > 0;
}

std::vector<std::int32_t> MapController::GetSegmentsLevels() const {
  std::vector<std::int32_t> levels;
  GetSegmentsLevels(levels);
  return levels;
}

void MapController::GetSegmentsLevels(std::vector<std::int32_t>& out) const {
  out.clear();
  out.reserve(segments.size());
  // An empty entry is written as 0 and not skipped, so positions in `out` stay equal to lot
  // indices.
  for (const Segment* s : segments) out.push_back(s != nullptr ? s->Level() : 0);
}

void MapController::SpawnPassenger(std::int32_t index) {
  ++_passengerRequests;
  std::vector<std::size_t>& candidates = _passengerCandidates;
  candidates.clear();
  for (std::size_t i = 0; i < boughtSegments.size(); ++i) {
    // Stores positions in boughtSegments, not lot indices. With lots 4, 7 and 9 bought and 7
    // asking, the candidates are 0 and 2; drawing r = 1 gives position 2, which is lot 9.
    if (boughtSegments[i]->Index() != index) candidates.push_back(i);
  }
  // At most the asking lot is bought: there is nowhere else to wait.
  if (candidates.empty()) return;
  const int r = GetScene().GetRandom().Range(0, static_cast<int>(candidates.size()));
  StartRoutine(SpawnRoutine(candidates[static_cast<std::size_t>(r)]));
}

engine::Routine MapController::SpawnRoutine(std::size_t position) {
  co_await engine::WaitSeconds(kPassengerDelay);
  // The position was chosen before the wait, so entries of boughtSegments must not be removed or
  // reordered meanwhile; AddBoughtSegment only appends.
  Segment* lot = boughtSegments[position];
  const std::size_t entry = static_cast<std::size_t>(passengerIndex);
  // Advances before the null check, so an empty entry costs one passenger and the next request
  // uses the other. The turn is fixed to entries 0 and 1; raising kPoolSize alone would not widen
  // it.
  passengerIndex = passengerIndex == 0 ? 1 : 0;
  Passenger* p = entry < passengers.size() ? passengers[entry] : nullptr;
  if (p == nullptr) co_return;

  p->Object().SetActive(true);
  engine::Transform& self = p->GetTransform();
  // The order matters: the local position is relative to the new parent, and LookAt aims from the
  // final world position. Spawn comes last, once the passenger is placed and facing along the
  // porch.
  self.SetParent(&lot->GetTransform(), true);
  // The porch point sits directly under the lot's object, so its local position is the porch.
  const engine::Transform* porch = lot->Porch();
  self.SetLocalPosition(porch != nullptr ? porch->LocalPosition() : glm::vec3(0.0f));
  const glm::vec3 forward = porch != nullptr ? porch->Forward() : lot->GetTransform().Forward();
  self.LookAt(self.Position() + forward, {0.0f, 1.0f, 0.0f});
  p->Spawn();
}

std::vector<std::string> MapController::Validate(const Settings& settings) const {
  std::vector<std::string> problems;
  const std::size_t lots = segments.size();
  for (std::size_t i = 0; i < lots; ++i) {
    if (segments[i] == nullptr) problems.push_back("segments entry " + std::to_string(i) + " is empty");
  }
  // Any difference in the number of buttons is reported, while the price lists below may be longer
  // than the lot count. One button for three lots gives "buttons has 1 entry, the scene has 3
  // lots".
  if (buttons.size() != lots) {
    problems.push_back("buttons has " + Entries(buttons.size()) + ", the scene has " + Lots(lots));
  }
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == nullptr) problems.push_back("buttons entry " + std::to_string(i) + " is empty");
  }
  if (passengers.size() < kPoolSize) {
    problems.push_back("passengers has " + Entries(passengers.size()) + ", the taxi needs " + std::to_string(kPoolSize));
  }
  // Only the entries SpawnRoutine can reach are checked; a third passenger would never be used.
  for (std::size_t i = 0; i < std::min(passengers.size(), kPoolSize); ++i) {
    if (passengers[i] == nullptr) problems.push_back("passengers entry " + std::to_string(i) + " is empty");
  }
  if (settings.housesBuyPrices.size() < lots) {
    problems.push_back("housesBuyPrices has " + Entries(settings.housesBuyPrices.size()) + ", the scene has " +
                       Lots(lots));
  }
  if (settings.housesUpgradePrices.size() < lots) {
    problems.push_back("housesUpgradePrices has " + Entries(settings.housesUpgradePrices.size()) +
                       ", the scene has " + Lots(lots));
  }
  return problems;
}

}  // namespace game
