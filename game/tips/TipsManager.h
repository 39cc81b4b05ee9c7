#pragma once

#include <cstdint>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "engine/scene/FieldTable.h"
#include "game/core/Singleton.h"

namespace engine {
class Image;
class Label;
class RectTransform;
}  // namespace engine

namespace game {

/// First-run tips, on the interface canvas: the speed tip (shown 6 s after it is asked for,
/// gone after 3 s of uninterrupted boost) and one dialog bubble that serves both dialog kinds.
/// Nothing shows or hides in a run that started with a saved game.
class TipsManager : public engine::Component, public Singleton<TipsManager> {
 public:
  /// The kinds of dialog tip.
  enum Type : std::int32_t { Star = 0, Crown = 1 };

  /// True until `scene`'s game finds a saved game, so tips show only in a game that started
  /// without a game record.
  static bool IsFirstLoad(const engine::Scene& scene);

  engine::Image* speedTip = nullptr;
  engine::RectTransform* dialogTip = nullptr;
  engine::Label* dialogText = nullptr;

  static void Describe(engine::FieldTable<TipsManager>& t);

  /// Shows the speed tip 6 s later, in a first run only.
  void ShowSpeedTip();
  /// Shows the bubble with `text`, replacing whatever it showed. For `Star`, `position` is a
  /// world point the bubble stands over; for `Crown`, its x and y are a canvas position.
  void ShowDialogTip(std::int32_t type, const glm::vec3& position, std::string_view text);
  /// Hides the bubble if it was last shown for `type`.
  void HideDialogTip(std::int32_t type);

  bool IsSpeedTipVisible() const { return _isSpeedTipVisible; }

 protected:
  void Awake() override { RegisterInstance(this); }
  void Update() override;

 private:
  glm::vec2 KeptOnScreen(glm::vec2 anchored) const;
  engine::Routine SpeedTipRoutine();
  void HideSpeedTip();

  bool _isSpeedTipVisible = false;
  /// Seconds of uninterrupted boost while the speed tip is shown; reset by any release.
  float _speedTipTime = 0.0f;
  Type _type = Star;
};

}  // namespace game
