/*
 * Reports where a scene's things stand on screen, as one JSON object. A single pass over the
 * scene's objects tests each one for three independent roles, interface rectangle, unit and lot,
 * and files what it finds in three maps keyed by object path. Interface corners are used as their
 * transforms give them, while units and lots are projected through the main camera. A recursive
 * helper widens one shared box over a unit's whole object tree.
 */
#include "apps/common/Layout.h"

#include <algorithm>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/neighbourhood/HouseButton.h"
#include "game/neighbourhood/Segment.h"
#include "game/units/Unit.h"

namespace app {

namespace {

// Turns two opposite corners into position and size: lo (10, 20) and hi (110, 60) give [10, 20,
// 100, 40].
nlohmann::json Rect(const glm::vec2& lo, const glm::vec2& hi) { return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }

/// Grows [lo, hi] by the screen points of every drawn mesh part under `object`.
void AddMeshBounds(const engine::WorldObject& object, const engine::Camera& camera, glm::vec2& lo, glm::vec2& hi,
                   bool& any) {
  // Returning here also skips the children, so an inactive branch adds nothing to the box.
  if (!object.ActiveInHierarchy()) return;
  const auto* renderer = object.GetComponent<engine::MeshRenderer>();
  const auto* filter = object.GetComponent<engine::MeshFilter>();
  if (renderer != nullptr && renderer->IsLive() && filter != nullptr && filter->GetMesh()) {
    const glm::mat4 toWorld = object.GetTransform().LocalToWorld();
    for (const auto& parts : filter->GetMesh()->submeshes) {
      for (const engine::MeshPart& part : parts) {
        // Scale applies to the corner first, then the part's rotation, then its offset, and last
        // the object's own transform.
        glm::mat4 m = glm::translate(toWorld, part.position) * glm::mat4_cast(engine::EulerToQuat(part.rotation));
        m = glm::scale(m, part.scale);
        for (int i = 0; i < 8; ++i) {
          // The three low bits of `i` pick the side on each axis: 5 (binary 101) gives (0.5, -0.5,
          // 0.5). The eight corners are those of a unit cube centred on the part's origin.
          const glm::vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
          const glm::vec3 s = camera.WorldToScreenPoint(glm::vec3(m * glm::vec4(corner, 1.0f)));
          // A corner with no positive depth is not in front of the camera and has no usable screen
          // point, so the box covers just the remaining corners.
          if (s.z <= 0.0f) continue;
          lo = glm::min(lo, glm::vec2(s));
          hi = glm::max(hi, glm::vec2(s));
          // Tells the caller that `lo` and `hi` hold real points and no longer their starting
          // values.
          any = true;
        }
      }
    }
  }
  for (const engine::Transform* child : object.GetTransform().Children()) {
    AddMeshBounds(child->Object(), camera, lo, hi, any);
  }
}

}  // namespace

nlohmann::json DescribeLayout(engine::Scene& scene) {
  nlohmann::json elements = nlohmann::json::object();
  nlohmann::json units = nlohmann::json::object();
  nlohmann::json lots = nlohmann::json::object();
  // May be null: units then carry only `active`, and `lots` stays empty.
  const engine::Camera* camera = engine::Camera::Main(scene);
  for (const auto& owned : scene.Objects()) {
    const engine::WorldObject& o = *owned;
    if (o.IsDestroyed()) continue;
    if (const auto* rect = o.GetComponent<engine::RectTransform>();
        rect != nullptr && o.ActiveInHierarchy() && rect->GetCanvas() != nullptr) {
      const glm::vec2 min = rect->RectMin(), size = rect->Size();
      // Starts inside out, so the first corner replaces both ends.
      glm::vec2 lo(1e30f), hi(-1e30f);
      for (int i = 0; i < 4; ++i) {
        const glm::vec2 local = min + size * glm::vec2((i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f);
        // Corners are transformed one by one because the object may be turned: a 100 by 100 square
        // at 45 degrees reports a box about 141 wide.
        const glm::vec2 p(o.GetTransform().TransformPoint(glm::vec3(local, 0.0f)));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      nlohmann::json e = {{"rect", Rect(lo, hi)}};
      const auto* button = o.GetComponent<engine::Button>();
      e["button"] = button != nullptr;
      if (button != nullptr) e["interactable"] = button->Interactable();
      if (const auto* label = o.GetComponent<engine::Label>()) e["text"] = label->Text();
      elements[o.Path()] = std::move(e);
    }
    if (o.GetComponent<game::Unit>() != nullptr) {
      // Inactive units are listed too; for them the mesh walk returns at once and `bounds` is left
      // out.
      nlohmann::json u = {{"active", o.ActiveInHierarchy()}};
      if (camera != nullptr) {
        const glm::vec3 s = camera->WorldToScreenPoint(o.GetTransform().Position());
        u["screen"] = {s.x, s.y, s.z};
        glm::vec2 lo(1e30f), hi(-1e30f);
        bool any = false;
        AddMeshBounds(o, *camera, lo, hi, any);
        if (any) u["bounds"] = Rect(lo, hi);
      }
      units[o.Path()] = std::move(u);
    }
    // Where each lot's button belongs: its point over the lot, on screen now.
    if (const auto* lot = o.GetComponent<game::Segment>();
        lot != nullptr && camera != nullptr && lot->buttonPoint != nullptr && lot->Button() != nullptr) {
      const glm::vec3 s = camera->WorldToScreenPoint(lot->buttonPoint->Position());
      // The path is built by the same call that keys `elements`, so a reader can look the button
      // up there.
      lots[o.Path()] = {{"point", {s.x, s.y, s.z}}, {"button", lot->Button()->Object().Path()}};
    }
  }
  const engine::Screen& screen = scene.GetScreen();
  return {{"time", scene.Time()},
          {"screen", {screen.width, screen.height}},
          {"elements", std::move(elements)},
          {"units", std::move(units)},
          {"lots", std::move(lots)}};
}

}  // namespace app
