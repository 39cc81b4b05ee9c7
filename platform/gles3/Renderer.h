#pragma once

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/SceneSystem.h"
#include "platform/gles3/DrawList.h"
#include "platform/gles3/InterfaceRenderer.h"
#include "platform/gles3/MeshBank.h"

namespace engine {
class Scene;
}

namespace platform::gles3 {

/// The light and air of the 3D frame. Colours are display values, 0 to 1.
struct Look {
  /// From the town towards the sun.
  glm::vec3 toSun = glm::normalize(glm::vec3(-0.45f, 0.80f, -0.40f));
  glm::vec3 sunColor{0.93f, 0.89f, 0.80f};
  /// The hemisphere ambient: light from the sky above and bounced off the ground below. With
  /// the sun they bring a face turned up to about its own colour.
  glm::vec3 skyAmbient{0.58f, 0.62f, 0.70f};
  glm::vec3 groundAmbient{0.45f, 0.42f, 0.40f};
  /// The sky's gradient by elevation: overhead, a warm haze at the horizon, and below it (what
  /// shows past the edge of the world when the camera looks down).
  glm::vec3 skyTop{0.56f, 0.76f, 0.95f};
  glm::vec3 skyHorizon{0.99f, 0.93f, 0.88f};
  glm::vec3 skyBottom{0.74f, 0.85f, 0.96f};
  /// Distance fog towards `fogColor`: none before `fogStart`, `fogStrength` from `fogEnd`.
  glm::vec3 fogColor{0.86f, 0.91f, 0.97f};
  float fogStart = 45.0f;
  float fogEnd = 140.0f;
  float fogStrength = 0.6f;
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
