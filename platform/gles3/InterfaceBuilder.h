#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gles3/TextLayout.h"

namespace engine {
class Camera;
class Canvas;
class Image;
class Label;
class Scene;
class Transform;
}  // namespace engine

namespace platform::gles3 {

class Font;
class InterfaceMesh;
class SpriteAtlas;

/// Turns the scene's interface into triangles, on the CPU (no GL here).
///
/// Canvases: every live canvas in ascending `sortingOrder` (equal orders in creation order); in
/// each, its elements depth first in sibling order, so later siblings draw on top, skipping
/// inactive objects, disabled components and nested canvases (they draw in their own turn).
/// Images and labels go through their element's world matrix, which on a screen-overlay canvas
/// maps the local rectangle to screen pixels.
///
/// World labels: labels on objects without a rectangle, as billboards facing the camera at
/// their transform's world position, `fontSize` world units per line times the lossy scale,
/// farthest first; hidden when not in front of the camera's near plane.
///
/// A label's layout is kept while its text and box stay the same, the scene's canvases are
/// looked for again only when objects or components come, and the lists a frame needs keep
/// their room, so a steady interface lays out no text and allocates nothing.
class InterfaceBuilder {
 public:
  /// Without a font, labels are skipped. Both must outlive the builder.
  InterfaceBuilder(const SpriteAtlas& sprites, const Font* font) : _sprites(sprites), _font(font) {}

  void AddCanvases(const engine::Scene& scene, InterfaceMesh& mesh);
  void AddWorldLabels(const engine::Scene& scene, const engine::Camera& camera, InterfaceMesh& mesh);

  /// The canvases `AddCanvases` draws, in drawing order.
  static std::vector<engine::Canvas*> CanvasesInOrder(const engine::Scene& scene);
  /// The same into `out` (cleared first).
  static void CanvasesInOrder(const engine::Scene& scene, std::vector<engine::Canvas*>& out);

 private:
  /// A label's last layout and what it was made from.
  struct KeptLayout {
    std::string text;
    TextBox box;
    TextLayout layout;
    /// The frame's interface that last used it (see `_build`).
    std::uint64_t used = 0;
  };
  struct Seen {
    const engine::Label* label;
    float depth;
  };

  void AddElement(const engine::Transform& t, bool isRoot, InterfaceMesh& mesh);
  void AddImage(const engine::Image& image, InterfaceMesh& mesh) const;
  void AddLabel(const engine::Label& label, InterfaceMesh& mesh);
  /// The layout of `label`'s text in `box`, laid out again only when either changed.
  const TextLayout& Layout(const engine::Label& label, const TextBox& box);
  /// Drops the kept layouts of labels no longer drawn, once they outnumber the drawn ones.
  void ForgetUnused();
  /// Finds the scene's canvases and world labels again when objects or components came or went.
  void KeepTables(const engine::Scene& scene);
  /// The live canvases in drawing order into `_canvases`, from the kept list of every canvas.
  void LiveCanvases(const engine::Scene& scene);

  const SpriteAtlas& _sprites;
  const Font* _font;
  /// Keyed by the label's address: a new label at a freed address meets the old entry only
  /// with the same text and box, whose layout is the same.
  std::unordered_map<const engine::Label*, KeptLayout> _layouts;
  /// Counts frames' interfaces, from 1; a kept layout used by none yet says 0.
  std::uint64_t _build = 1;
  std::size_t _usedLayouts = 0;
  std::vector<engine::Canvas*> _canvases;
  /// Every canvas component of the scene, and every label on an object without a rectangle,
  /// live or not, in object and component order, as of the objects made, the objects there and
  /// the components made (objects only come and go, components only come, so a change of the
  /// three is any change).
  std::vector<engine::Canvas*> _allCanvases;
  std::vector<const engine::Label*> _allWorldLabels;
  std::uint64_t _tablesMade = ~std::uint64_t{0};
  std::size_t _tablesObjects = 0;
  std::uint64_t _tablesComponents = 0;
  std::vector<Seen> _seen;
};

}  // namespace platform::gles3
