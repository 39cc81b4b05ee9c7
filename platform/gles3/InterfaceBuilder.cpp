/*
 * Turns a scene's canvases and its labels out in the world into textured quads and triangles in an
 * `InterfaceMesh`. Canvases go in by sorting order, each walked parent before child, and world
 * labels farthest first. Both paths share component tables, rebuilt when the scene's counts
 * change, and text layouts kept per label from one build to the next. `AddWorldLabels` has to come
 * before `AddCanvases` in a frame, since the latter closes the build by dropping stale layouts and
 * advancing `_build`.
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

// Clamps first, then scales the colour by its alpha: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
glm::vec4 Premultiplied(glm::vec4 c) {
  const float a = glm::clamp(c.w, 0.0f, 1.0f);
  return {glm::clamp(glm::vec3(c), 0.0f, 1.0f) * a, a};
}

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
  // Turns label units into atlas pixels. With 64 pixels per line and a font size of 32 it is 2, so
  // an outline of 3 becomes 6 pixels; with a spread of 14 the cap below is 11.5. A font size of
  // zero gives 0 rather than a division by zero.
  const float atlasPerUnit = fontSize > 0.0f ? font.SdfPixelsPerLine() / fontSize : 0.0f;
  if (label.outlineWidth > 0.0f) {
    glm::vec4 outline = label.outlineColor;
    // The outline fades with the label: its own alpha is multiplied by the label's, while the tint
    // touches only its colour.
    outline.w *= label.EffectiveColor().w;
    s.outlineColor = Premultiplied(outline * glm::vec4(glm::vec3(label.Tint()), 1.0f));
    s.outlineWidth = std::min(label.outlineWidth * atlasPerUnit, font.SdfSpread() - kOutlineMargin);
  }
  const float weight = kRegularThinning * font.SdfPixelsPerLine();
  // The shift makes up for a font of the other weight and stays 0 when the two agree. At 64 pixels
  // per line it is 1.6 atlas pixels, inwards for regular text from a bold font and outwards for
  // the reverse.
  if (!label.bold && font.IsBold()) s.edgeShift = -weight;
  if (label.bold && !font.IsBold()) s.edgeShift = weight;
  return s;
}

bool Visible(const InterfaceStyle& s) { return s.color.w > 0.0f || s.outlineColor.w > 0.0f; }

}  // namespace

std::vector<engine::Canvas*> InterfaceBuilder::CanvasesInOrder(const engine::Scene& scene) {
  std::vector<engine::Canvas*> canvases;
  CanvasesInOrder(scene, canvases);
  return canvases;
}

namespace {

/// Insertion sort by sorting order: stable, in place (no buffer to allocate), and the canvases
/// are few.
void SortCanvases(std::vector<engine::Canvas*>& canvases) {
  for (std::size_t i = 1; i < canvases.size(); ++i) {
    engine::Canvas* c = canvases[i];
    std::size_t j = i;
    // The strict comparison leaves canvases of equal order as the scene lists them.
    for (; j > 0 && c->sortingOrder < canvases[j - 1]->sortingOrder; --j) canvases[j] = canvases[j - 1];
    canvases[j] = c;
  }
}

bool Drawn(const engine::Canvas& c) { return !c.Object().IsDestroyed() && c.Object().ActiveInHierarchy() && c.IsLive(); }

}  // namespace

// Walks the scene afresh and uses none of the kept tables; whatever `canvases` held is cleared
// first.
void InterfaceBuilder::CanvasesInOrder(const engine::Scene& scene, std::vector<engine::Canvas*>& canvases) {
  canvases.clear();
  for (const auto& o : scene.Objects()) {
    for (const auto& component : o->Components()) {
      auto* c = dynamic_cast<engine::Canvas*>(component.get());
      if (c != nullptr && Drawn(*c)) canvases.push_back(c);
    }
  }
  SortCanvases(canvases);
}

void InterfaceBuilder::KeepTables(const engine::Scene& scene) {
  // No object made or gone and no component added: the tables stand, without a walk over
  // every object.
  if (scene.ObjectsMade() == _tablesMade && scene.Objects().size() == _tablesObjects &&
      scene.ComponentsMade() == _tablesComponents) {
    return;
  }
  _allCanvases.clear();
  _allWorldLabels.clear();
  for (const auto& o : scene.Objects()) {
    // A label on an object with a `RectTransform` is left to the canvas walk; only the others
    // count as world labels.
    const bool inWorld = o->GetComponent<engine::RectTransform>() == nullptr;
    for (const auto& component : o->Components()) {
      // Inactive and disabled components are listed too, because switching them on or off changes
      // none of the counts. Whoever reads the tables must filter on each use.
      if (auto* c = dynamic_cast<engine::Canvas*>(component.get())) _allCanvases.push_back(c);
      if (!inWorld) continue;
      if (const auto* label = dynamic_cast<const engine::Label*>(component.get())) _allWorldLabels.push_back(label);
    }
  }
  _tablesMade = scene.ObjectsMade();
  _tablesObjects = scene.Objects().size();
  _tablesComponents = scene.ComponentsMade();
}

void InterfaceBuilder::LiveCanvases(const engine::Scene& scene) {
  KeepTables(scene);
  _canvases.clear();
  for (engine::Canvas* c : _allCanvases) {
    if (Drawn(*c)) _canvases.push_back(c);
  }
  SortCanvases(_canvases);
}

// Returns the label's kept layout, laying the text out again only when the text or a value of the
// box differs. The key is the label's address, so a new label at an old address is still caught by
// that comparison. The reference points into `_layouts` and must not be held past `ForgetUnused`.
const TextLayout& InterfaceBuilder::Layout(const engine::Label& label, const TextBox& box) {
  KeptLayout& kept = _layouts[&label];
  if (kept.used == 0 || kept.text != label.text || kept.box.fontSize != box.fontSize || kept.box.rectMin != box.rectMin ||
      kept.box.rectSize != box.rectSize || kept.box.alignment != box.alignment || kept.box.minScale != box.minScale) {
    kept.text = label.text;
    kept.box = box;
    kept.layout = LayoutText(*_font, label.text, box);
  }
  // Counts a label once per build, however often its layout is asked for.
  if (kept.used != _build) {
    kept.used = _build;
    ++_usedLayouts;
  }
  return kept.layout;
}

void InterfaceBuilder::ForgetUnused() {
  // Lets some unused layouts stay, so a label hidden for a moment need not be laid out again. With
  // 10 in use, the sweep waits until more than 36 are kept.
  if (_layouts.size() > 2 * _usedLayouts + 16) {
    std::erase_if(_layouts, [this](const auto& entry) { return entry.second.used != _build; });
  }
}

void InterfaceBuilder::AddCanvases(const engine::Scene& scene, InterfaceMesh& mesh) {
  LiveCanvases(scene);
  for (engine::Canvas* canvas : _canvases) AddElement(canvas->GetTransform(), true, mesh);
  // The canvases end a frame's interface (the world labels come before them).
  ForgetUnused();
  // Must follow the sweep: advanced earlier, it would make every layout look unused.
  ++_build;
  _usedLayouts = 0;
}

// Adds the element's own components in their order, then its children, so children come later in
// the mesh. An inactive or destroyed object ends the walk for its whole subtree.
void InterfaceBuilder::AddElement(const engine::Transform& t, bool isRoot, InterfaceMesh& mesh) {
  const engine::WorldObject& o = t.Object();
  if (!o.ActiveSelf() || o.IsDestroyed()) return;
  // A nested canvas has its own entry in `_canvases` and is walked from there as a root; going on
  // here would add it twice.
  if (!isRoot && o.GetComponent<engine::Canvas>() != nullptr) return;
  for (const auto& component : o.Components()) {
    if (!component->Enabled()) continue;
    if (const auto* image = dynamic_cast<const engine::Image*>(component.get())) {
      AddImage(*image, mesh);
    } else if (const auto* label = dynamic_cast<const engine::Label*>(component.get())) {
      AddLabel(*label, mesh);
    }
  }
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
  // Written as negated comparisons so that a NaN size is turned away as well.
  if (!(size.x > 0.0f) || !(size.y > 0.0f)) return;
  const glm::mat4 m = image.GetTransform().LocalToWorld();
  const SpriteFrame* frame = _sprites.Find(image.sprite);
  ++mesh.images;
  // A name without a sprite still draws, as a plain rectangle in the image's colour.
  if (frame == nullptr) {
    const SpriteFrame& white = _sprites.White();
    AddLocalQuad(m, min, min + size, white.uvMin, white.uvMax, style, mesh);
    return;
  }
  // Slicing is kept for a full image free to stretch; keeping the aspect or a partial fill treats
  // a sliced sprite as one piece.
  const bool simple = !frame->Sliced() || image.preserveAspect || image.fillAmount < 1.0f;
  // Changes `min` and `size` in place, so the radial fill and the plain quad below both use the
  // fitted rectangle.
  if (simple && image.preserveAspect) PreserveAspect(min, size, rect->pivot, frame->Aspect());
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

void InterfaceBuilder::AddLabel(const engine::Label& label, InterfaceMesh& mesh) {
  if (_font == nullptr || label.text.empty()) return;
  const engine::RectTransform* rect = label.GetComponent<engine::RectTransform>();
  if (rect == nullptr) return;
  TextBox box;
  box.fontSize = label.fontSize;
  box.rectMin = rect->RectMin();
  box.rectSize = rect->Size();
  box.alignment = label.alignment;
  const TextLayout& layout = Layout(label, box);
  // Uses the layout's font size, not the label's, so the outline is scaled for the glyphs as they
  // were placed.
  const InterfaceStyle style = TextStyle(label, *_font, layout.fontSize);
  if (!Visible(style) || layout.glyphs.empty()) return;
  const glm::mat4 m = label.GetTransform().LocalToWorld();
  // The outline grows each glyph's quad outwards; the quads carry the field's padding for it.
  for (const PlacedGlyph& g : layout.glyphs) AddLocalQuad(m, g.min, g.max, g.uvMin, g.uvMax, style, mesh);
  ++mesh.labels;
  mesh.glyphs += static_cast<int>(layout.glyphs.size());
}

void InterfaceBuilder::AddWorldLabels(const engine::Scene& scene, const engine::Camera& camera, InterfaceMesh& mesh) {
  if (_font == nullptr) return;
  KeepTables(scene);
  std::vector<Seen>& seen = _seen;
  seen.clear();
  for (const engine::Label* label : _allWorldLabels) {
    const engine::WorldObject& o = label->Object();
    if (o.IsDestroyed() || !o.ActiveInHierarchy() || !label->Enabled() || label->text.empty()) continue;
    const float depth = camera.WorldToScreenPoint(o.GetTransform().Position()).z;
    // Leaves out labels at or before the near plane or behind the camera, and a NaN depth too.
    if (!(depth > camera.nearClip)) continue;
    seen.push_back({label, depth});
  }
  // Insertion sort: stable and in place, farthest first.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const Seen x = seen[i];
    std::size_t j = i;
    // Depths 3, 9, 5 end as 9, 5, 3; equal depths keep the table's order.
    for (; j > 0 && x.depth > seen[j - 1].depth; --j) seen[j] = seen[j - 1];
    seen[j] = x;
  }
  const engine::Transform& eye = camera.GetTransform();
  // The camera's axes replace the label's own, so text faces the view whatever the label's
  // rotation; only its position and scale count.
  const glm::vec3 right = eye.Right();
  const glm::vec3 up = eye.Up();
  for (const Seen& s : seen) {
    const engine::Transform& t = s.label->GetTransform();
    TextBox box;
    box.fontSize = s.label->fontSize;
    box.alignment = s.label->alignment;
    const TextLayout& layout = Layout(*s.label, box);
    const InterfaceStyle style = TextStyle(*s.label, *_font, layout.fontSize);
    if (!Visible(style) || layout.glyphs.empty()) continue;
    const glm::vec3 centre = t.Position();
    const glm::vec3 scale = t.LossyScale();
    const glm::vec3 ax = right * scale.x;
    const glm::vec3 ay = up * scale.y;
    // Layout units become world units through the scale: at a scale of 2, the point (0.5, 0) lies
    // one unit to the camera's right of the label's position.
    auto at = [&](glm::vec2 p) { return centre + ax * p.x + ay * p.y; };
    for (const PlacedGlyph& g : layout.glyphs) {
      const glm::vec3 corners[4] = {at(g.min), at({g.max.x, g.min.y}), at(g.max), at({g.min.x, g.max.y})};
      mesh.AddQuad(corners, g.uvMin, g.uvMax, style);
    }
    ++mesh.labels;
    mesh.glyphs += static_cast<int>(layout.glyphs.size());
  }
}

}  // namespace platform::gles3
