#pragma once

#include <optional>
#include <string_view>

namespace engine {

/// The standard Penner easing curves (back overshoot 1.70158).
enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InBack,
  OutBack,
  InOutBack,
  OutBounce,
};

/// The easing a tween uses unless told otherwise.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

/// The eased fraction for a time fraction `t` in [0, 1]; 0 and 1 map to 0 and 1.
float Evaluate(Ease ease, float t);

std::string_view EaseName(Ease ease);
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace engine
