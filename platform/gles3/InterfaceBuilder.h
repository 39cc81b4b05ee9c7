#pragma once

#include <vector>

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
class InterfaceBuilder {
 public:
  /// Without a font, labels are skipped. Both must outlive the builder.
  InterfaceBuilder(const SpriteAtlas& sprites, const Font* font) : _sprites(sprites), _font(font) {}

  void AddCanvases(const engine::Scene& scene, InterfaceMesh& mesh) const;
  void AddWorldLabels(const engine::Scene& scene, const engine::Camera& camera, InterfaceMesh& mesh) const;

  /// The canvases `AddCanvases` draws, in drawing order.
  static std::vector<engine::Canvas*> CanvasesInOrder(const engine::Scene& scene);

 private:
  void AddElement(const engine::Transform& t, bool isRoot, InterfaceMesh& mesh) const;
  void AddImage(const engine::Image& image, InterfaceMesh& mesh) const;
  void AddLabel(const engine::Label& label, InterfaceMesh& mesh) const;

  const SpriteAtlas& _sprites;
  const Font* _font;
};

}  // namespace platform::gles3
