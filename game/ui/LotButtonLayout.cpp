#include "game/ui/LotButtonLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Scene.h"
#include "engine/core/WorldObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace game {

namespace {

using Box = LotButtonLayout::Box;

/// Visible: active, and not shrunk away.
bool Visible(const engine::WorldObject& o) {
  return o.ActiveInHierarchy() && std::abs(o.GetTransform().LossyScale().x) > 0.01f;
}

/// The element's full-size rectangle on screen, at its current centre.
Box ScreenBox(const engine::RectTransform& rect) {
  const engine::Canvas* canvas = rect.GetCanvas();
  const float scale = canvas != nullptr ? canvas->ScaleFactor() : 1.0f;
  const glm::vec2 size = rect.Size();
  const glm::vec2 centre(rect.GetTransform().TransformPoint(glm::vec3(rect.RectMin() + size * 0.5f, 0.0f)));
  return {centre, size * scale * 0.5f};
}

}  // namespace

void LotButtonLayout::Describe(engine::FieldTable<LotButtonLayout>& t) {
  t.Field("buttons", &LotButtonLayout::buttons).Field("avoid", &LotButtonLayout::avoid).Optional().Field("gap", &LotButtonLayout::gap);
}

void LotButtonLayout::Arrange() {
  // Reused from frame to frame, so a steady late tick allocates nothing.
  std::vector<Box>& taken = _taken;
  taken.clear();
  float pixelsPerUnit = 1.0f;
  for (engine::WorldObject* o : avoid) {
    if (o == nullptr || !Visible(*o)) continue;
    if (const auto* rect = o->GetComponent<engine::RectTransform>()) taken.push_back(ScreenBox(*rect));
  }
  for (engine::WorldObject* o : buttons) {
    auto* rect = o != nullptr ? o->GetComponent<engine::RectTransform>() : nullptr;
    if (rect == nullptr) continue;
    if (!o->ActiveInHierarchy()) {
      _placed.erase(rect);
      continue;
    }
    if (const engine::Canvas* canvas = rect->GetCanvas()) pixelsPerUnit = canvas->ScaleFactor();
    // A position this layout did not set is where the lot put the button: its home.
    auto [it, fresh] = _placed.try_emplace(rect);
    Placed& p = it->second;
    if (fresh || rect->AnchoredPosition() != p.set) p.home = rect->AnchoredPosition();
    if (rect->AnchoredPosition() != p.home) rect->SetAnchoredPosition(p.home);
    const float g = gap * pixelsPerUnit;
    Box home = ScreenBox(*rect);
    // Inside the screen first: the near rows' buttons over the outer houses reach past the
    // edges of narrow screens.
    const engine::Screen& screen = GetScene().GetScreen();
    const float shiftX = std::clamp(home.centre.x, home.half.x + g, std::max(home.half.x + g, screen.width - home.half.x - g)) -
                         home.centre.x;
    home.centre.x += shiftX;
    auto clear = [&](const Box& b) {
      for (const Box& t : taken) {
        if (b.Overlaps(t, g)) return false;
      }
      return true;
    };
    Box best = home;
    if (!clear(home)) {
      // The nearest clear place just above or just below one of the rectangles already placed.
      float bestShift = std::numeric_limits<float>::max();
      for (const Box& t : taken) {
        for (float side : {1.0f, -1.0f}) {
          Box c = home;
          c.centre.y = t.centre.y + side * (t.half.y + home.half.y + g + 0.5f);
          const float shift = std::abs(c.centre.y - home.centre.y);
          if (shift < bestShift && clear(c)) {
            bestShift = shift;
            best = c;
          }
        }
      }
    }
    const glm::vec2 position = p.home + glm::vec2(shiftX, best.centre.y - ScreenBox(*rect).centre.y) / pixelsPerUnit;
    if (position != rect->AnchoredPosition()) rect->SetAnchoredPosition(position);
    p.set = position;
    if (Visible(*o)) taken.push_back(best);
  }
}

}  // namespace game
