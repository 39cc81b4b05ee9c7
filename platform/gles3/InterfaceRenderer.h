#pragma once

#include <memory>

#include <glm/vec2.hpp>

namespace engine {
class Camera;
class Scene;
}  // namespace engine

namespace platform::gles3 {

/// Draws the interface over the 3D frame: the canvases (sprites, text) and the labels placed
/// in the world. Owned and called by `Renderer`, once per frame, after the 3D pass:
/// `DrawWorldLabels` first, then `Draw`.
///
/// GL state when either is called: the default framebuffer bound with the viewport over the
/// whole drawable; the colour buffer holds the finished 3D frame and the depth buffer its
/// depths; blending on with premultiplied alpha (ONE, ONE_MINUS_SRC_ALPHA); depth test and
/// depth writes off; face culling and scissor off; no program, vertex array or buffer bound;
/// texture unit 0 active with no texture bound. The interface may leave any state behind: the
/// 3D renderer sets all it relies on at the start of each of its passes.
///
/// Two textures serve everything: one RGBA atlas of every sprite (painted procedurally) and
/// one signed distance field atlas of the font (`InterfaceAtlases`), both bound at once, so the canvases are one
/// draw call and the world labels another. World labels are drawn over the 3D frame without a
/// depth test, so a countdown stays readable behind a roof.
///
/// The atlases are painted and baked on worker threads from `Init` on (or from `StartBaking`,
/// earlier); the first frame that draws the interface waits for them. A build compiled with `TOWN_BAKED_ATLASES` (the browser
/// build, which has no threads of its own) reads them instead from that folder, where the page
/// put what its workers baked while the game loaded (apps/town-web/AtlasWorker.cpp). Each pass's buffers are uploaded again only in a frame
/// whose triangles differ from those they hold.
class InterfaceRenderer {
 public:
  InterfaceRenderer();
  ~InterfaceRenderer();
  InterfaceRenderer(const InterfaceRenderer&) = delete;
  InterfaceRenderer& operator=(const InterfaceRenderer&) = delete;

  /// Once, with the context current, before the first frame; false when the interface cannot
  /// be drawn (the game still runs). Without a font file the sprites are drawn and text is not
  /// (a message says so).
  bool Init();
  /// Starts painting and baking the atlases on a worker now, before any context exists, for
  /// the next `Init` to take instead of starting its own (the window build calls it first
  /// thing, so the bake runs while the window opens and the scene loads). Once per start;
  /// a second call before an `Init` does nothing.
  static void StartBaking();
  /// Every canvas of the scene; `screenPixels` is the drawable size.
  void Draw(engine::Scene& scene, glm::vec2 screenPixels);
  /// Labels placed in the world, seen from `camera` (the frame's main camera).
  void DrawWorldLabels(engine::Scene& scene, const engine::Camera& camera);
  /// Draw calls made by the two calls above in the last frame.
  int DrawCallsLastFrame() const { return _drawCalls; }
  /// Whether this renderer draws the HUD (the window test checks the HUD's pixels only then).
  static constexpr bool kDrawsInterface = true;

 private:
  struct Gpu;

  bool Ready();

  std::unique_ptr<Gpu> _gpu;
  int _drawCalls = 0;
  bool _drewWorldLabels = false;
};

}  // namespace platform::gles3
