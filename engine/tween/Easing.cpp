/*
 * Maps a time fraction to an eased one with a formula per curve, and converts curves to and from
 * their names through one table. `Evaluate` settles both ends before it picks a formula, so
 * rounding in a formula cannot shift the end values. Between the ends the back curves go below 0
 * or above 1, and callers must accept that.
 */
#include "engine/tween/Easing.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace engine {

namespace {

constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas that meet at 1: the first reaches 7.5625 * (1 / 2.75)^2 = 1 at t = 1 / 2.75, and
// the second dips to 0.75 at t = 1.5 / 2.75 before it rises to 1 again.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

constexpr std::array<std::pair<Ease, std::string_view>, 11> kNames{{
    {Ease::Linear, "Linear"},
    {Ease::InSine, "InSine"},
    {Ease::OutSine, "OutSine"},
    {Ease::InOutSine, "InOutSine"},
    {Ease::InQuad, "InQuad"},
    {Ease::OutQuad, "OutQuad"},
    {Ease::InOutQuad, "InOutQuad"},
    {Ease::InBack, "InBack"},
    {Ease::OutBack, "OutBack"},
    {Ease::InOutBack, "InOutBack"},
    {Ease::OutBounce, "OutBounce"},
}};

}  // namespace

float Evaluate(Ease ease, float t) {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1.0f) * 0.5f;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return -t * (t - 2.0f);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f) * 0.5f;
    case Ease::InBack:
      // Negative early on: at t = 0.5 this is 0.25 * (1.35079 - 1.70158), about -0.088.
      return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return u * u * ((kBack + 1.0f) * u + kBack) + 1.0f;
    }
    case Ease::InOutBack: {
      const float u = t * 2.0f;
      if (u < 1.0f) return 0.5f * (u * u * ((kBackInOut + 1.0f) * u - kBackInOut));
      const float v = u - 2.0f;
      return 0.5f * (v * v * ((kBackInOut + 1.0f) * v + kBackInOut) + 2.0f);
    }
    case Ease::OutBounce:
      return OutBounce(t);
  }
  return t;
}

std::string_view EaseName(Ease ease) {
  for (const auto& [e, name] : kNames) {
    if (e == ease) return name;
  }
  // A value outside the table reads as linear, whereas `EaseFromName` gives nothing for an unknown
  // name.
  return "Linear";
}

std::optional<Ease> EaseFromName(std::string_view name) {
  for (const auto& [e, n] : kNames) {
    if (n == name) return e;
  }
  return std::nullopt;
}

}  // namespace engine
