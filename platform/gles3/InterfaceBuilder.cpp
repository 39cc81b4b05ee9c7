/*
 * Walks the scene's canvases and free-standing labels and writes their quads and triangles to an
 * InterfaceMesh, whose index order is the drawing order. For canvases, CanvasesInOrder picks and
 * sorts the roots, and AddElement recurses through each tree, passing images to AddImage and
 * labels to AddLabel, both placed by the element's matrix. AddWorldLabels instead gathers labels
 * with their depth, sorts them and spans the glyphs along the camera's axes. Nothing is cached
 * here, so the mesh reflects the scene at the time of the call.
 */
#include "platform/gles3/InterfaceBuilder.h"

#include <algorithm>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/gles3/Font.h"
#include "platform/gles3/InterfaceMesh.h"
#include "platform/gles3/SpriteAtlas.h"
#include "platform/gles3/SpriteGeometry.h"
#include "platform/gles3/TextLayout.h"

namespace platform::gles3 {

namespace {

/// How much thinner regular text is drawn than bold, in line units per side: about half the
/// difference of the two weights' stems.
constexpr float kRegularThinning = 0.025f;
/// The outline stays this many atlas pixels inside the field's range, room for its soft edge.
constexpr float kOutlineMargin = 2.5f;

// Clamps first, then scales the colour by alpha: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
glm::vec4 Premultiplied(glm::vec4 c) {
  const float a = glm::clamp(c.w, 0.0f, 1.0f);
  return {glm::clamp(glm::vec3(c), 0.0f, 1.0f) * a, a};
}

// Drops w without dividing, so the matrix must be affine.
glm::vec3 Apply(const glm::mat4& m, glm::vec2 p) { return glm::vec3(m * glm::vec4(p, 0.0f, 1.0f)); }

void AddLocalQuad(const glm::mat4& m, glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
                  const InterfaceStyle& style, InterfaceMesh& mesh) {
  const glm::vec3 corners[4] = {Apply(m, min), Apply(m, {max.x, min.y}), Apply(m, max), Apply(m, {min.x, max.y})};
  mesh.AddQuad(corners, uvMin, uvMax, style);
}

/// The text style of a label: fill, outline and weight for a layout at `fontSize`.
InterfaceStyle TextStyle(const engine::Label& label, const Font& font, float fontSize) {
  InterfaceStyle s;
  s.kind = InterfaceKind::Text;
  s.color = Premultiplied(label.EffectiveColor());
  // Converts the label's units to atlas pixels: at 64 atlas pixels per line and font size 32, an
  // outline 3 units wide is 6 pixels. A font size of zero or less gives 0 and so no outline width.
  const float atlasPerUnit = fontSize > 0.0f ? font.SdfPixelsPerLine() / fontSize : 0.0f;
  if (label.outlineWidth > 0.0f) {
    glm::vec4 outline = label.outlineColor;
    // The outline fades with the label. The tint below multiplies its colour but leaves alpha
    // alone, so the fade is not applied twice.
    outline.w *= label.EffectiveColor().w;
    s.outlineColor = Premultiplied(outline * glm::vec4(glm::vec3(label.Tint()), 1.0f));
    // Past the field's range the distance no longer changes, so the width is capped: a spread of
    // 14 allows 11.5 pixels.
    s.outlineWidth = std::min(label.outlineWidth * atlasPerUnit, font.SdfSpread() - kOutlineMargin);
  }
  const float weight = kRegularThinning * font.SdfPixelsPerLine();
  // Imitates the weight the font lacks by moving the fill's edge; at 64 pixels per line that is
  // 1.6 pixels per side. When label and font agree, the shift stays 0.
  if (!label.bold && font.IsBold()) s.edgeShift = -weight;
  if (label.bold && !font.IsBold()) s.edgeShift = weight;
  return s;
}

// Text with a transparent fill still counts when its outline shows.
bool Visible(const InterfaceStyle& s) { return s.color.w > 0.0f || s.outlineColor.w > 0.0f; }

}  // namespace

std::vector<engine::Canvas*> InterfaceBuilder::CanvasesInOrder(const engine::Scene& scene) {
  std::vector<engine::Canvas*> canvases;
  for (const auto& o : scene.Objects()) {
    if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    for (engine::Canvas* c : o->GetComponents<engine::Canvas>()) {
      if (c->IsLive()) canvases.push_back(c);
    }
  }
  // A stable sort keeps canvases of equal order in the sequence the scene lists them.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const engine::Canvas* a, const engine::Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

void InterfaceBuilder::AddCanvases(const engine::Scene& scene, InterfaceMesh& mesh) const {
  for (engine::Canvas* canvas : CanvasesInOrder(scene)) AddElement(canvas->GetTransform(), true, mesh);
}

void InterfaceBuilder::AddElement(const engine::Transform& t, bool isRoot, InterfaceMesh& mesh) const {
  const engine::WorldObject& o = t.Object();
  // The object's own flag is enough: an inactive parent has already ended the walk, and the root's
  // ancestors were checked when canvases were collected.
  if (!o.ActiveSelf() || o.IsDestroyed()) return;
  // Ends the whole branch, children included. The root is exempt because it carries the canvas
  // being drawn.
  if (!isRoot && o.GetComponent<engine::Canvas>() != nullptr) return;
  for (const auto& component : o.Components()) {
    if (!component->Enabled()) continue;
    if (const auto* image = dynamic_cast<const engine::Image*>(component.get())) {
      AddImage(*image, mesh);
    } else if (const auto* label = dynamic_cast<const engine::Label*>(component.get())) {
      AddLabel(*label, mesh);
    }
  }
  // Children come after the object's own components and therefore cover them.
  for (const engine::Transform* child : t.Children()) AddElement(*child, false, mesh);
}

void InterfaceBuilder::AddImage(const engine::Image& image, InterfaceMesh& mesh) const {
  const engine::RectTransform* rect = image.GetComponent<engine::RectTransform>();
  if (rect == nullptr) return;
  InterfaceStyle style;
  style.color = Premultiplied(image.EffectiveColor());
  if (style.color.w <= 0.0f) return;
  glm::vec2 min = rect->RectMin();
  glm::vec2 size = rect->Size();
  // Written as negations so that a NaN size is turned away too.
  if (!(size.x > 0.0f) || !(size.y > 0.0f)) return;
  const glm::mat4 m = image.GetTransform().LocalToWorld();
  const SpriteFrame* frame = _sprites.Find(image.sprite);
  // Counts an image once, however many quads it is cut into.
  ++mesh.images;
  // Without a matching sprite the whole rectangle is filled with the tint, and aspect and fill
  // amount play no part.
  if (frame == nullptr) {
    const SpriteFrame& white = _sprites.White();
    AddLocalQuad(m, min, min + size, white.uvMin, white.uvMax, style, mesh);
    return;
  }
  // Slicing applies to full images that may stretch; keeping the aspect or filling partly draws
  // even a sliced sprite as one piece.
  const bool simple = !frame->Sliced() || image.preserveAspect || image.fillAmount < 1.0f;
  if (simple && image.preserveAspect) PreserveAspect(min, size, rect->pivot, frame->Aspect());
  // The fill works on the rectangle as already fitted to the sprite's aspect.
  if (image.fillAmount < 1.0f) {
    for (const SpriteTriangle& tri : RadialFill(min, size, frame->uvMin, frame->uvMax, image.fillAmount)) {
      const glm::vec3 corners[3] = {Apply(m, tri.position[0]), Apply(m, tri.position[1]), Apply(m, tri.position[2])};
      mesh.AddTriangle(corners, tri.uv, style);
    }
    return;
  }
  if (simple) {
    AddLocalQuad(m, min, min + size, frame->uvMin, frame->uvMax, style, mesh);
    return;
  }
  for (const SpriteQuad& q : SliceSprite(*frame, min, size)) AddLocalQuad(m, q.min, q.max, q.uvMin, q.uvMax, style, mesh);
}

void InterfaceBuilder::AddLabel(const engine::Label& label, InterfaceMesh& mesh) const {
  if (_font == nullptr || label.text.empty()) return;
  const engine::RectTransform* rect = label.GetComponent<engine::RectTransform>();
  if (rect == nullptr) return;
  TextBox box;
  box.fontSize = label.fontSize;
  box.rectMin = rect->RectMin();
  box.rectSize = rect->Size();
  box.alignment = label.alignment;
  const TextLayout layout = LayoutText(*_font, label.text, box);
  // Uses the size the layout reports, so the outline stays in proportion to the glyphs as placed.
  const InterfaceStyle style = TextStyle(label, *_font, layout.fontSize);
  if (!Visible(style) || layout.glyphs.empty()) return;
  const glm::mat4 m = label.GetTransform().LocalToWorld();
  // The outline grows each glyph's quad outwards; the quads carry the field's padding for it.
  for (const PlacedGlyph& g : layout.glyphs) AddLocalQuad(m, g.min, g.max, g.uvMin, g.uvMax, style, mesh);
  ++mesh.labels;
  mesh.glyphs += static_cast<int>(layout.glyphs.size());
}

void InterfaceBuilder::AddWorldLabels(const engine::Scene& scene, const engine::Camera& camera, InterfaceMesh& mesh) const {
  if (_font == nullptr) return;
  struct Seen {
    const engine::Label* label;
    float depth;
  };
  std::vector<Seen> seen;
  for (const auto& o : scene.Objects()) {
    // Objects with a rectangle are left to the canvas pass.
    if (o->IsDestroyed() || !o->ActiveInHierarchy() || o->GetComponent<engine::RectTransform>() != nullptr) continue;
    for (const engine::Label* label : o->GetComponents<engine::Label>()) {
      if (!label->Enabled() || label->text.empty()) continue;
      const float depth = camera.WorldToScreenPoint(o->GetTransform().Position()).z;
      // The negated test also drops a NaN depth.
      if (!(depth > camera.nearClip)) continue;
      seen.push_back({label, depth});
    }
  }
  // All labels share one mesh, so this order alone lets near text cover far text; equal depths
  // keep scene order.
  std::stable_sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.depth > b.depth; });
  const engine::Transform& eye = camera.GetTransform();
  const glm::vec3 right = eye.Right();
  const glm::vec3 up = eye.Up();
  for (const Seen& s : seen) {
    const engine::Transform& t = s.label->GetTransform();
    TextBox box;
    box.fontSize = s.label->fontSize;
    box.alignment = s.label->alignment;
    const TextLayout layout = LayoutText(*_font, s.label->text, box);
    const InterfaceStyle style = TextStyle(*s.label, *_font, layout.fontSize);
    if (!Visible(style) || layout.glyphs.empty()) continue;
    const glm::vec3 centre = t.Position();
    const glm::vec3 scale = t.LossyScale();
    // The label's own rotation is ignored and its scale stretches the camera's axes: with scale 2,
    // a point at x 0.5 lies one world unit to the right of the centre.
    const glm::vec3 ax = right * scale.x;
    const glm::vec3 ay = up * scale.y;
    auto at = [&](glm::vec2 p) { return centre + ax * p.x + ay * p.y; };
    for (const PlacedGlyph& g : layout.glyphs) {
      const glm::vec3 corners[4] = {at(g.min), at({g.max.x, g.min.y}), at(g.max), at({g.min.x, g.max.y})};
      // The corners are already in world space, so they bypass the local matrix helper.
      mesh.AddQuad(corners, g.uvMin, g.uvMax, style);
    }
    ++mesh.labels;
    mesh.glyphs += static_cast<int>(layout.glyphs.size());
  }
}

}  // namespace platform::gles3
