#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/SceneSystem.h"
#include "engine/render/Atmosphere.h"
#include "platform/gles3/DrawList.h"
#include "platform/gles3/InterfaceRenderer.h"
#include "platform/gles3/MeshBank.h"

namespace engine {
class Scene;
}

namespace platform::gles3 {

/// The light and air of the 3D frame (the scene's `engine::SceneAtmosphere` when it set one,
/// taken up at the next frame), and the shadow map's size.
struct Look : engine::Atmosphere {
  /// Texels along each side of the sun's shadow map.
  int shadowResolution = 1024;
};

/// The OpenGL ES 3.0 renderer: a scene system whose `Render` draws the frame from the main
/// camera. Create it with `scene.System<Renderer>()` only where a GL context is current (the
/// window build); the context must stay current and alive until the scene shuts down.
///
/// Each frame: the draw list is gathered on the CPU (`DrawListBuilder`); the sun's shadow map
/// is drawn, one instanced call per mesh; then the colour pass into the default framebuffer:
/// opaque meshes (one instanced call per submesh geometry), the sky gradient behind them,
/// transparent meshes, trails, alpha then additive particles; last the interface
/// (`InterfaceRenderer`: world labels, then the canvases). Without a main camera the frame is
/// the sky and the interface.
class Renderer : public engine::SceneSystem {
 public:
  /// Compiles the shaders and makes the GL objects; throws `std::runtime_error` on failure.
  explicit Renderer(engine::Scene& scene);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  int Order() const override { return 1000; }
  void Render() override;
  void ObjectRemoved(engine::WorldObject& object) override;

  /// GL draw calls of the last frame, the interface's included.
  int DrawCallsLastFrame() const { return _drawCalls + (_interfaceEnabled ? _interface.DrawCallsLastFrame() : 0); }
  /// How often the resting casters' shadow map has been drawn (for statistics: the other
  /// frames keep it).
  long RestingShadowDraws() const { return _restingShadowDraws; }
  /// What the last frame drew (for statistics).
  const DrawList& LastDrawList() const { return _list; }
  Look& GetLook() { return _look; }
  InterfaceRenderer& Interface() { return _interface; }
  /// Whether frames end with the interface (on by default; tests compare frames without it).
  void SetInterfaceEnabled(bool enabled) { _interfaceEnabled = enabled; }
  /// Whether each frame ends by asking GL for an error (reported once). On in debug builds,
  /// off in release ones: the query waits for the GPU, and in a browser it is a round trip to
  /// its GPU process.
  void SetErrorChecks(bool enabled) { _checkErrors = enabled; }

 private:
  struct Gpu;

  void Upload();
  /// Puts `bytes` of instance data at byte `at` of the instance buffer, uploading only the
  /// blocks that differ from what it holds.
  void UploadChanged(std::size_t at, const void* data, std::size_t bytes);
  bool DrawShadowMap(const FrameView& view, glm::mat4& shadowViewProjection, float& texelWorld, bool& movingShadows);
  void DrawColourPass(const FrameView& view, bool shadowed, const glm::mat4& shadowViewProjection, float texelWorld,
                      bool movingShadows);
  /// Draws `batches` through the colour pass's vertex arrays from slot `firstSlot` on.
  void DrawMeshBatches(const std::vector<Batch>& batches, std::size_t firstSlot);
  void DrawIndexed(const Batch& b);
  void DrawSky(const glm::mat4& viewProjection);
  void DrawTrails();
  void DrawParticles();
  void PointMeshInstances(int firstInstance);
  void PointShadowInstances(std::intptr_t offsetBytes);

  engine::Scene& _scene;
  Look _look;
  /// The scene atmosphere's `changes` when the look last took it up.
  std::uint64_t _atmosphereChanges = 0;
  MeshBank _bank;
  DrawListBuilder _builder;
  DrawList _list;
  InterfaceRenderer _interface;
  std::unique_ptr<Gpu> _gpu;
  glm::mat4 _lastViewProjection{1.0f};
  int _drawCalls = 0;
  long _restingShadowDraws = 0;
  bool _interfaceEnabled = true;
#ifdef NDEBUG
  bool _checkErrors = false;
#else
  bool _checkErrors = true;
#endif
  bool _reportedError = false;
};

}  // namespace platform::gles3
