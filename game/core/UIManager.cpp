/*
 * Turns amounts into short text, keeps the money, star and speed labels current, and offers shared
 * bounce, pointer and screen-shape helpers. Money and stars are driven by events: `Start` binds to
 * the `GameManager`, and each event rewrites its label and starts a bounce. Speed is polled every
 * frame instead, through a `NumberText` that skips formatting while the number stands still. Label
 * text goes through `SetText`, and the hooks after `Awake` do nothing for an instance that did not
 * register or subscribe.
 */
#include "game/core/UIManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/camera/Camera.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/json/NumberFormat.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/core/GameManager.h"

namespace game {

void UIManager::Describe(engine::FieldTable<UIManager>& t) {
  t.Field("moneyCounter", &UIManager::moneyCounter)
      .Field("starsCounter", &UIManager::starsCounter)
      .Field("speedText", &UIManager::speedText)
      .Optional()
      .Field("mainCamera", &UIManager::mainCamera)
      .Field("mainCanvas", &UIManager::mainCanvas)
      .Field("starsRect", &UIManager::starsRect)
      .Field("starsIcon", &UIManager::starsIcon)
      .Optional()
      .Field("buttonsLayout", &UIManager::buttonsLayout);
}

double UIManager::RoundToOneDecimal(double value) {
  // The negated test also catches not-a-number, for which every comparison is false. Doubles this
  // large have no fraction left to round.
  if (!(std::fabs(value) < 1e16)) return value;
  // Ties go to even under the default rounding mode: 0.25 becomes 2.5, then 2, then 0.2, while
  // 0.75 becomes 7.5, then 8, then 0.8.
  return std::nearbyint(value * 10.0) / 10.0;
}

namespace {

/// The large units past "M": B, T, then two letters, aa to zz, each a thousand times the one
/// before. Their thresholds are read from decimal text, so each is the double nearest 10^n.
struct LargeUnits {
  static constexpr std::size_t kCount = 2 + 26 * 26;
  std::array<double, kCount> threshold{};
  std::array<std::array<char, 3>, kCount> name{};

  LargeUnits() {
    for (std::size_t i = 0; i < kCount; ++i) {
      // Entry 0 is 10^9, entry 1 is 10^12, entry 2 is 10^15, and so on in steps of three.
      const int exponent = 9 + 3 * static_cast<int>(i);
      // Past the largest double a threshold is infinite: nothing finite reaches it.
      threshold[i] = exponent > 308 ? std::numeric_limits<double>::infinity()
                                    : std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
      if (i == 0) {
        name[i] = {'B', '\0', '\0'};
      } else if (i == 1) {
        name[i] = {'T', '\0', '\0'};
      } else {
        // The pair number in base 26: entry 99 (10^306) gives n = 97, so 97 / 26 = 3 is 'd' and 97
        // % 26 = 19 is 't'.
        const std::size_t n = i - 2;
        name[i] = {static_cast<char>('a' + n / 26), static_cast<char>('a' + n % 26), '\0'};
      }
    }
  }
};

// Built once, on the first amount of 10^9 or more, and shared by later calls.
const LargeUnits& Units() {
  static const LargeUnits units;
  return units;
}

}  // namespace

// The branch is chosen on the unrounded amount, so 1,234,567 reads "1.2M" but 999,960 reads
// "1000k". Negative amounts fall through to the last branch and get no suffix.
std::string UIManager::ConvertDouble(double money) {
  // Nothing in play reaches infinity (money, prices and incomes all stop short of it); should
  // anything, it reads as the largest amount rather than as a word.
  if (std::isinf(money) && money > 0.0) money = std::numeric_limits<double>::max();
  std::string text;
  if (money >= 1e9) {
    // The largest unit the unrounded amount reaches (the largest double reaches "dt", 10^306).
    const LargeUnits& units = Units();
    std::size_t unit = 0;
    // Climbs while the next threshold is reached: 2.5e15 passes T and "aa", stops before "ab", and
    // reads "2.5aa". The bound on `unit + 1` keeps the lookahead inside the table.
    while (unit + 1 < LargeUnits::kCount && money >= units.threshold[unit + 1] &&
           std::isfinite(units.threshold[unit + 1])) {
      ++unit;
    }
    // Fifteen digits are few enough to hide the binary error of a tenth, so 1.2 prints as 1.2.
    text = engine::FormatGeneral(RoundToOneDecimal(money / units.threshold[unit]), 15) + units.name[unit].data();
  } else if (money >= 1000000.0) {
    text = engine::FormatGeneral(RoundToOneDecimal(money / 1000000.0), 15) + "M";
  } else if (money >= 1000.0) {
    text = engine::FormatGeneral(RoundToOneDecimal(money / 1000.0), 15) + "k";
  } else {
    text = engine::FormatGeneral(RoundToOneDecimal(money), 15);
  }
  return Format(text);
}

std::string UIManager::Format(std::string_view str) {
  std::string out(str);
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

void UIManager::SetText(engine::Label& text, std::string_view str) {
  const std::string& now = text.Text();
  bool same = now.size() == str.size();
  // Compares as if the commas were already points, so "1,5" matches a label reading "1.5". The
  // size check before it keeps `now[i]` in range.
  for (std::size_t i = 0; same && i < str.size(); ++i) same = now[i] == (str[i] == ',' ? '.' : str[i]);
  if (same) return;
  // In place: the label's buffer is reused.
  text.text.assign(str);
  std::replace(text.text.begin(), text.text.end(), ',', '.');
}

// The stored label address is only compared, never followed. Comparing the text as well catches a
// label that other code has rewritten. Not-a-number never equals itself, so it is formatted every
// time.
bool NumberText::Shows(const engine::Label& label, double value) const {
  return _label == &label && value == _value && label.Text() == _text;
}

void NumberText::Shown(const engine::Label& label, double value) {
  _label = &label;
  _value = value;
  _text = label.Text();
}

void UIManager::Bounce(engine::RectTransform& rect, float baseScale, float bounceScale) {
  // An older tween would go on writing the scale, and without the reset below a bounce cut short
  // would start from a half-swollen size.
  engine::KillTweens(rect);
  rect.GetTransform().SetLocalScale(glm::vec3(baseScale));
  engine::DoScale(rect, bounceScale, 0.1f);
  // The delay equals the length of the swell, so the two tweens run one after the other.
  engine::DoScale(rect, baseScale, 0.1f).SetDelay(0.1f);
}

bool UIManager::IsPointerOverUIObject(engine::Scene& scene) {
  engine::EventSystem* events = scene.FindSystem<engine::EventSystem>();
  if (events == nullptr) return false;
  for (const engine::HitResult& hit : events->PointerHits()) {
    if (hit.layer == engine::Layers::Interface) return true;
  }
  return false;
}

float UIManager::FovPercentForAspect(float aspect) {
  const float a = std::clamp(aspect, 0.468f, 0.8f);
  // The clamp keeps the result within 0..1. An aspect of 0.634 gives 0.166 / 0.332 = 0.5.
  return (a - 0.468f) / (0.8f - 0.468f);
}

float UIManager::CameraFOVPercent() const {
  const float aspect = mainCamera != nullptr ? mainCamera->Aspect() : GetScene().GetScreen().Aspect();
  return FovPercentForAspect(aspect);
}

glm::vec2 UIManager::StarsOnCanvasPosition() const {
  if (mainCanvas == nullptr || starsRect == nullptr) return glm::vec2(0.0f);
  return mainCanvas->sizeDelta * 0.5f + starsRect->anchoredPosition;
}

// The result can be ignored because `Start` and `Update` ask `IsInstance` again before doing
// anything.
void UIManager::Awake() { RegisterInstance(this); }

void UIManager::Start() {
  if (!IsInstance(this)) return;
  if (GameManager* gm = GameManager::Instance(GetScene())) {
    gm->OnMoneyUpdate.Add(engine::Delegate<void()>::Bind<&UIManager::UpdateMoney>(this));
    gm->OnStarsUpdate.Add(engine::Delegate<void()>::Bind<&UIManager::UpdateStars>(this));
    _subscribed = true;
  }
  // The halfway factor is an aspect of about 0.634: wider screens get the large padding, narrower
  // ones the small.
  const float padding = CameraFOVPercent() >= 0.5f ? 100.0f : 15.0f;
  if (buttonsLayout != nullptr) buttonsLayout->SetPadding(padding, padding);
  // Fills both labels once now, without waiting for the first event.
  UpdateMoney();
  UpdateStars();
}

void UIManager::Update() {
  if (IsInstance(this)) UpdateSpeed();
}

// The delegates hold `this`, so they must come off before the object goes. They are rebuilt from
// the same method and object as in `Start`. The manager may already be gone, and then there is
// nothing to unbind.
void UIManager::OnDestroy() {
  if (!_subscribed) return;
  if (GameManager* gm = GameManager::Instance(GetScene())) {
    gm->OnMoneyUpdate.Remove(engine::Delegate<void()>::Bind<&UIManager::UpdateMoney>(this));
    gm->OnStarsUpdate.Remove(engine::Delegate<void()>::Bind<&UIManager::UpdateStars>(this));
  }
  _subscribed = false;
}

void UIManager::UpdateMoney() {
  const GameManager* gm = GameManager::Instance(GetScene());
  if (moneyCounter == nullptr || gm == nullptr) return;
  SetText(*moneyCounter, ConvertDouble(gm->Money()));
  if (auto* rect = moneyCounter->GetComponent<engine::RectTransform>()) BounceCounter(*rect);
}

void UIManager::BounceCounter(engine::RectTransform& counter) {
  // No haptic here: money also arrives by itself (every payout of a late game's units), and a
  // buzz belongs to the player's own taps and the game's big moments, which play their own.
  Bounce(counter, 1.0f, 1.2f);
}

void UIManager::UpdateStars() {
  const GameManager* gm = GameManager::Instance(GetScene());
  if (starsCounter == nullptr || gm == nullptr) return;
  SetText(*starsCounter, std::to_string(gm->Stars()));
  // The icon rests at 0.85 and swells to full size, unlike the money counter, which rests at 1.
  if (starsIcon != nullptr) Bounce(*starsIcon, 0.85f, 1.0f);
}

void UIManager::UpdateSpeed() {
  const GameManager* gm = GameManager::Instance(GetScene());
  if (speedText == nullptr || gm == nullptr) return;
  // Rounding before `ConvertDouble` lets the rate cross a unit's threshold: 999.96 becomes 1000
  // and reads "1k/sec", not "1000/sec". The cache compares the unrounded rate.
  _speedShown.Show(*speedText, gm->MoneyPerSec(), [](double v) { return ConvertDouble(RoundToOneDecimal(v)) + "/sec"; });
}

}  // namespace game
