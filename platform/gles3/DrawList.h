#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gles3/Geometry.h"
#include "platform/gles3/MeshBank.h"

namespace engine {
class Camera;
class MeshFilter;
class MeshRenderer;
class ParticleEffect;
class Scene;
class Trail;
class WorldObject;
}  // namespace engine

namespace platform::gles3 {

/// Per-instance data of the colour pass, as the vertex shader reads it.
struct MeshInstance {
  glm::mat4 model;
  glm::vec4 color;
  /// x: emission, y: shininess; z, w unused.
  glm::vec4 params;
};

/// One instanced draw: an index range drawn once per instance of a range of instances.
struct Batch {
  IndexRange indices;
  int firstInstance = 0;
  int instanceCount = 0;
  /// The instances mirror the geometry (negative determinant): the front face flips.
  bool mirrored = false;
  /// Shadow batches: casters that have rested (see `DrawList::restingKey`).
  bool resting = false;
};

/// A vertex of the trails' ribbons, in world space.
struct ColorVertex {
  glm::vec3 position;
  glm::vec4 color;
};

/// A corner of a particle's billboard, in world space; `corner` runs from -1 to 1 across it.
struct ParticleVertex {
  glm::vec3 position;
  glm::vec2 corner;
  glm::vec4 color;
};

/// The camera a frame is drawn from.
struct FrameView {
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::mat4 viewProjection{1.0f};
  glm::vec3 position{0.0f};
  glm::vec3 right{1, 0, 0};
  glm::vec3 up{0, 1, 0};
  glm::vec3 forward{0, 0, 1};
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  /// Drawable pixels per world unit across the view at depth 1 (perspective) or at any depth
  /// (orthographic): how big a part is on screen. 0 draws every mesh in full.
  float focalPixels = 0.0f;

  /// The camera's view; `drawableHeight` in pixels gives `focalPixels`.
  static FrameView Of(const engine::Camera& camera, float drawableHeight = 0.0f);
};

/// A mesh whose coarse form would lie less than this many pixels from its full one on screen
/// (`BakedMesh::coarseError`) is drawn coarse: flowers, lamps and mailboxes a few pixels
/// across, trees' cones once they are small; a tree's round crown keeps its full form longer.
inline constexpr float kCoarseErrorPixels = 1.5f;

/// Frames a caster must keep its place to count as resting: a body that moves only in the
/// frames with a fixed step still counts as moving.
inline constexpr int kRestingFrames = 8;

/// Everything one frame draws, gathered from the scene on the CPU and grouped for instancing:
/// one batch per (submesh geometry, mirroring) in the colour pass, opaque and transparent
/// apart, and one per (mesh, mirroring) in the shadow pass.
struct DrawList {
  std::vector<MeshInstance> instances;
  std::vector<Batch> opaque;
  /// Materials with alpha below 1: drawn after the opaque ones, blended, without depth writes.
  std::vector<Batch> transparent;
  std::vector<glm::mat4> shadowInstances;
  /// One batch per (mesh detail, mirroring, resting): the moving casters' batches, then the
  /// resting ones'.
  std::vector<Batch> shadow;
  /// World bounds of every shadow caster (what the sun's shadow map may need to cover), all
  /// together and one by one.
  Bounds casterBounds;
  std::vector<Bounds> casterBoxes;
  /// The same of the resting casters alone: those drawn the same way for the last
  /// `kRestingFrames` frames, with the same world matrix and mesh detail.
  Bounds restingBounds;
  std::vector<Bounds> restingBoxes;
  /// Names the resting casters and their places: the same key, the same resting shadow map.
  std::uint64_t restingKey = 0;
  /// Triangles of every trail's ribbon.
  std::vector<ColorVertex> trails;
  /// Triangles of every particle billboard: alpha-blended ones first (far to near), then
  /// `additiveFirst` onwards the additive ones.
  std::vector<ParticleVertex> particles;
  std::size_t additiveFirst = 0;
  /// Mesh renderers drawn in the colour pass (after culling).
  int drawnRenderers = 0;

  void Clear();
};

/// Gathers a `DrawList` from the live render components of a scene. It keeps a table of the
/// scene's objects and their render components, rebuilt when objects come or go and refreshed
/// for an object whose component count changed (looked for only when the scene has made a
/// component since), so a frame costs no type lookups and visits only the objects with
/// something to draw; each entry remembers how long its caster has kept its place (carried
/// over a rebuild) and what its world pose gave.
class DrawListBuilder {
 public:
  void Build(engine::Scene& scene, const FrameView& view, MeshBank& bank, DrawList& out);
  /// An object is leaving the scene: the table is rebuilt next frame.
  void ObjectRemoved() { _stale = true; }

 private:
  struct Tracked {
    engine::WorldObject* object = nullptr;
    std::size_t components = 0;
    engine::MeshRenderer* renderer = nullptr;
    engine::MeshFilter* filter = nullptr;
    engine::Trail* trail = nullptr;
    engine::ParticleEffect* effect = nullptr;
    /// The caster's world matrix and mesh detail when last built, and how many builds in a
    /// row it has kept them (`seen`: the build it was last in).
    glm::mat4 model{0.0f};
    int detail = -1;
    int still = 0;
    std::uint64_t seen = 0;
    /// What the renderer's world pose gave when last built, kept while the transform's
    /// `PoseStamp` and the mesh stay the same: the world matrix, the world box's centre and
    /// half size, the largest axis scale and the mirroring.
    std::uint64_t pose = 0;
    std::uint64_t serial = 0;
    bool posed = false;
    const BakedMesh* baked = nullptr;
    glm::mat4 world{1.0f};
    glm::vec3 center{0.0f};
    glm::vec3 extent{0.0f};
    float scale = 0.0f;
    bool mirrored = false;
  };
  static void Scan(Tracked& t);
  void Refresh(engine::Scene& scene);
  /// Lists the entries with something to draw (a renderer and its filter, a trail or an effect).
  void ListDrawn();
  void AddRenderer(Tracked& t, const FrameView& view, const glm::vec4 (&planes)[6], MeshBank& bank,
                   DrawList& out);
  void AddTrail(const engine::Trail& trail, double now, const FrameView& view, DrawList& out);
  void AddParticles(DrawList& out, const FrameView& view);

  std::vector<Tracked> _tracked;
  std::vector<Tracked> _previous;
  /// The entries with something to draw, in scene order: a frame visits only these.
  std::vector<std::uint32_t> _drawn;
  /// The scene's `ComponentsMade` when the table was last brought up to date.
  std::uint64_t _componentsMade = 0;
  bool _stale = true;
  std::uint64_t _build = 0;
  /// Colour instances waiting for their batch: [submesh * 2 + mirrored].
  std::vector<std::vector<MeshInstance>> _opaqueBuckets;
  std::vector<std::vector<MeshInstance>> _transparentBuckets;
  /// Shadow casters waiting for their batch, [(mesh detail index * 2 + mirrored) * 2 + resting],
  /// with each detail's indices by its index.
  std::vector<std::vector<glm::mat4>> _shadowBuckets;
  std::vector<IndexRange> _shadowRanges;
  std::vector<const engine::ParticleEffect*> _effects;
  struct SortedParticle {
    float depth;
    glm::vec3 position;
    float size;
    glm::vec4 color;
  };
  std::vector<SortedParticle> _alphaParticles;
};

}  // namespace platform::gles3
