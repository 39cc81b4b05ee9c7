#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {
class Random;
}

namespace game {

class Star;

/// Throws stars into the town: each star is a clone of `starPrefab` (an inactive template in the
/// scene), placed at this spawner and jumping to a landing point nearby.
///
/// A local spawner (`isGlobal` false) answers `SpawnStars` only; its stars land within 4 units of
/// `targetPoint` (horizontally), 1.5 above it. The global spawner also throws one star by itself
/// after every 20 s without a spawn or a purchase of a unit or a lot; its stars land within 2
/// units of a random one of `globalPoints`, never with a world x strictly between -2 and 2, and
/// the first one of every run lands at `globalPoints[0]` and asks for the stars tip.
class StarsController : public engine::Component {
 public:
  static constexpr const char* kStarTipText = "Collect stars to upgrade neighborhood income";

  /// What is cloned for each star; without one the spawner throws nothing.
  Star* starPrefab = nullptr;
  /// Local: the centre of the landing area (the spawner itself when unset). Global: the point
  /// chosen last.
  engine::Transform* targetPoint = nullptr;
  /// Global: the centres of the landing areas; with none the global spawner throws nothing.
  std::vector<engine::Transform*> globalPoints;
  bool isGlobal = false;

  static void Describe(engine::FieldTable<StarsController>& t);

  /// Throws `count` stars; nothing for zero or less.
  void SpawnStars(std::int32_t count);
  /// Restarts the global spawner's timer; hooked to every unit and lot purchase.
  void ResetTimer() { _time = 0.0f; }
  /// The global spawner's own throws: it has a star to clone and somewhere to throw it.
  bool ThrowsByItself() const { return isGlobal && starPrefab != nullptr && !globalPoints.empty(); }
  /// Seconds since the global spawner's last spawn or reset, and the seconds between its throws.
  float TimeSinceSpawn() const { return _time; }
  float SpawnSeconds() const { return _spawnTime; }

  /// `x` moved out of the band -2 < x < 2 kept free for the monument: to -2 or 2 by a fair draw
  /// from `random`, which is used only when `x` lies in the band.
  static float OutsideMonumentBand(float x, engine::Random& random);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  /// Landing points in world coordinates; empty when the spawner has nowhere to throw.
  std::optional<glm::vec3> GetPoint();
  std::optional<glm::vec3> GetGlobalPoint();
  void Timer();
  void ThrowStar(const glm::vec3& landing);

  bool _isFirstStar = true;
  /// Seconds since the global spawner's last spawn or reset.
  float _time = 0.0f;
  float _spawnTime = 20.0f;
};

}  // namespace game
