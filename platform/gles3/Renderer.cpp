/*
 * Draws a scene frame with OpenGL ES 3. A frame builds a draw list for the main camera, uploads
 * what changed in the mesh and instance buffers, renders the sun's shadow maps, and then draws
 * opaque meshes, sky, transparent meshes, trails and particles before handing over to the
 * interface. The upload must come before both mesh passes, because it also fixes where the shadow
 * matrices begin in the shared instance buffer. Passes set the GL state they depend on, and caches
 * of instance bytes, attribute offsets and the resting shadow map save work between frames.
 */
#include "platform/gles3/Renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "platform/gles3/Gl.h"
#include "platform/gles3/GlProgram.h"
#include "platform/gles3/Shaders.h"
#include "platform/gles3/ShadowFit.h"

namespace platform::gles3 {

namespace {

// A mat4 attribute takes four consecutive locations, one per column, so colour can start no lower
// than 6. The shadow pass uses just the matrix and stops at location 5.
constexpr GLuint kModelAttribute = 2;  // 2..5: the model matrix columns
constexpr GLuint kColorAttribute = 6;
constexpr GLuint kParamsAttribute = 7;
/// World units of depth the shadow map keeps on the sun's side of the resting casters, for a
/// star thrown or a unit jumping above them.
constexpr float kMovingHeadroom = 8.0f;

void Uniform3(GLint at, const glm::vec3& v) { glUniform3f(at, v.x, v.y, v.z); }

// With a buffer bound, GL reads the pointer argument of attribute and index calls as a byte offset
// into that buffer.
const void* Offset(std::intptr_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

/// The GL objects, made and deleted with the context current.
struct Renderer::Gpu {
  GlProgram mesh, shadow, sky, trail, particle;
  GLuint meshVao = 0, shadowVao = 0, skyVao = 0, trailVao = 0, particleVao = 0;
  GLuint vertices = 0, indices = 0, instances = 0, trails = 0, particles = 0;
  /// [0]: the resting casters' map, [1]: the moving casters'.
  GLuint shadowMaps[2] = {0, 0}, shadowFramebuffers[2] = {0, 0};
  // Side of both maps in texels; 0 until MakeShadowMap has finished. DrawShadowMap compares it
  // with the look's setting to notice a change.
  int shadowResolution = 0;
  /// What the resting map holds: its fit and the resting casters' key.
  bool keptValid = false;
  glm::mat4 keptViewProjection{0.0f};
  std::uint64_t keptKey = 0;
  // Byte offset of the first shadow matrix, right behind the colour instances. It moves whenever
  // the number of colour instances changes, and Upload sets it each time.
  std::size_t shadowInstancesOffset = 0;
  /// What the instance buffer holds, byte for byte (`instanceBytes` of its storage known), so
  /// that a frame uploads only the blocks that changed: the resting renderers' instances stay
  /// on the GPU from frame to frame.
  std::vector<unsigned char> instanceCopy;
  // Bytes past this count are unknown: instanceCopy is zero-filled there but the GL storage is
  // undefined, so they must be uploaded even when they compare equal.
  std::size_t instanceBytes = 0;

  // The constructor fills this by position from a braced list, so the order of the fields must
  // match the order of the names there. All of them are GLint, so a swap would compile without
  // complaint.
  struct {
    GLint viewProjection, shadowViewProjection, normalOffset, toSun, sunColor, skyAmbient, groundAmbient,
        cameraPosition, fogColor, fog, shadowEnabled, shadowTexel, shadowMap, movingShadowMap, movingShadows;
  } meshU{};
  GLint shadowViewProjection = -1;
  GLint skyInverseViewProjection = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1;
  GLint trailViewProjection = -1, particleViewProjection = -1;

  // GL ignores the name 0 in these calls, so objects that were never made need no check here.
  ~Gpu() {
    const GLuint vaos[] = {meshVao, shadowVao, skyVao, trailVao, particleVao};
    glDeleteVertexArrays(5, vaos);
    const GLuint buffers[] = {vertices, indices, instances, trails, particles};
    glDeleteBuffers(5, buffers);
    glDeleteFramebuffers(2, shadowFramebuffers);
    glDeleteTextures(2, shadowMaps);
    for (const std::vector<GLuint>& v : batchVaos) {
      if (!v.empty()) glDeleteVertexArrays(static_cast<GLsizei>(v.size()), v.data());
    }
  }

  /// One vertex array per batch slot of each pass ([0] colour, [1] shadow), and the byte offset of
  /// the instances its attributes point at: a batch whose instances start where they did in the
  /// last frame is drawn with one bind, without pointing six attributes again (each a validated
  /// call in WebGL).
  std::vector<GLuint> batchVaos[2];
  // Parallel to batchVaos, in bytes; -1 marks a slot whose instance attributes have not been
  // pointed anywhere yet.
  std::vector<std::intptr_t> batchOffsets[2];

  // The element buffer binding is recorded in the vertex array, as are the position pointer and
  // the divisors. The instance attributes are enabled here but not pointed, so a vertex array set
  // up this way can't draw until one of the Point methods has run on it. Leaves the vertex array
  // and the vertex buffer bound.
  void SetUpMeshVao(GLuint vao, bool shadowPass) const {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    const GLuint last = shadowPass ? kModelAttribute + 3 : kParamsAttribute;
    for (GLuint a = kModelAttribute; a <= last; ++a) {
      glEnableVertexAttribArray(a);
      // Divisor 1 advances the attribute once per instance rather than once per vertex.
      glVertexAttribDivisor(a, 1);
    }
  }

  /// Binds slot `slot`'s vertex array of a pass, made on first use; true when its instance
  /// attributes must be pointed at `offset` (the caller does, with the instance buffer bound).
  bool BindBatchVao(bool shadowPass, std::size_t slot, std::intptr_t offset) {
    std::vector<GLuint>& vaos = batchVaos[shadowPass ? 1 : 0];
    std::vector<std::intptr_t>& offsets = batchOffsets[shadowPass ? 1 : 0];
    // Slots are filled without gaps, so asking for slot 5 when 3 exist makes slots 3, 4 and 5. The
    // start value -1 never equals a real offset, which forces the first pointing.
    while (vaos.size() <= slot) {
      GLuint vao = 0;
      glGenVertexArrays(1, &vao);
      SetUpMeshVao(vao, shadowPass);
      vaos.push_back(vao);
      offsets.push_back(-1);
    }
    glBindVertexArray(vaos[slot]);
    if (offsets[slot] == offset) return false;
    offsets[slot] = offset;
    // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // and SetUpMeshVao may just have left the vertex buffer there.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    return true;
  }

  /// The two maps of the sun's shadow, one texture and framebuffer each: the resting casters'
  /// (kept from frame to frame while they and the map's fit stay the same) and the moving ones'.
  void MakeShadowMap(int resolution) {
    for (int i = 0; i < 2; ++i) {
      if (shadowMaps[i] != 0) glDeleteTextures(1, &shadowMaps[i]);
      if (shadowFramebuffers[i] != 0) glDeleteFramebuffers(1, &shadowFramebuffers[i]);
      glGenTextures(1, &shadowMaps[i]);
      glBindTexture(GL_TEXTURE_2D, shadowMaps[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, resolution, resolution, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
      // Linear filtering of a depth texture is allowed in ES 3 only together with the compare mode
      // set below. A lookup then returns a filtered result of comparisons rather than a depth.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      glBindTexture(GL_TEXTURE_2D, 0);
      glGenFramebuffers(1, &shadowFramebuffers[i]);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffers[i]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMaps[i], 0);
      // There is no colour attachment, so drawing and reading of colour are both switched off for
      // this framebuffer.
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      glReadBuffer(GL_NONE);
      const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (status != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("the shadow map framebuffer is incomplete");
    }
    shadowResolution = resolution;
    // The new textures hold no casters yet, so the resting map must be drawn again even if its key
    // and fit are unchanged.
    keptValid = false;
  }
};

// Needs a current GL context, since it builds programs, buffers and vertex arrays straight away.
// The buffers must be generated before SetUpMeshVao runs, because the vertex arrays record their
// names.
Renderer::Renderer(engine::Scene& scene) : _scene(scene), _gpu(std::make_unique<Gpu>()) {
  Gpu& g = *_gpu;
  g.mesh.Build("mesh", kMeshVertex, kMeshFragment);
  g.shadow.Build("shadow", kShadowVertex, kShadowFragment);
  g.sky.Build("sky", kSkyVertex, kSkyFragment);
  g.trail.Build("trail", kTrailVertex, kTrailFragment);
  g.particle.Build("particle", kParticleVertex, kParticleFragment);

  const GlProgram& m = g.mesh;
  g.meshU = {m.Uniform("uViewProjection"), m.Uniform("uShadowViewProjection"), m.Uniform("uNormalOffset"),
             m.Uniform("uToSun"),          m.Uniform("uSunColor"),           m.Uniform("uSkyAmbient"),
             m.Uniform("uGroundAmbient"),  m.Uniform("uCameraPosition"),     m.Uniform("uFogColor"),
             m.Uniform("uFog"),            m.Uniform("uShadowEnabled"),      m.Uniform("uShadowTexel"),
             m.Uniform("uShadowMap"),     m.Uniform("uMovingShadowMap"),   m.Uniform("uMovingShadows")};
  g.shadowViewProjection = g.shadow.Uniform("uShadowViewProjection");
  g.skyInverseViewProjection = g.sky.Uniform("uInverseViewProjection");
  g.skyTop = g.sky.Uniform("uSkyTop");
  g.skyHorizon = g.sky.Uniform("uSkyHorizon");
  g.skyBottom = g.sky.Uniform("uSkyBottom");
  g.trailViewProjection = g.trail.Uniform("uViewProjection");
  g.particleViewProjection = g.particle.Uniform("uViewProjection");

  GLuint buffers[5];
  glGenBuffers(5, buffers);
  g.vertices = buffers[0];
  g.indices = buffers[1];
  g.instances = buffers[2];
  g.trails = buffers[3];
  g.particles = buffers[4];
  GLuint vaos[5];
  glGenVertexArrays(5, vaos);
  g.meshVao = vaos[0];
  g.shadowVao = vaos[1];
  g.skyVao = vaos[2];
  g.trailVao = vaos[3];
  g.particleVao = vaos[4];

  // Meshes: per-vertex position, indexed; the per-instance attributes are pointed at each
  // batch's instances when it is drawn.
  g.SetUpMeshVao(g.meshVao, false);
  g.SetUpMeshVao(g.shadowVao, true);
  // Trails and particles are plain vertex streams without instancing. Their pointers are set once
  // here and stay valid when Upload gives the buffers new storage, because the buffer names don't
  // change.
  glBindVertexArray(g.trailVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.trails);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColorVertex), Offset(offsetof(ColorVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ColorVertex), Offset(offsetof(ColorVertex, color)));
  glBindVertexArray(g.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.particles);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        Offset(offsetof(ParticleVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), Offset(offsetof(ParticleVertex, corner)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), Offset(offsetof(ParticleVertex, color)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  g.MakeShadowMap(_look.shadowResolution);
  // A failed interface is reported but not fatal, unlike an incomplete shadow framebuffer, which
  // throws.
  if (!_interface.Init()) std::fprintf(stderr, "town: the interface cannot be drawn; the game runs without it\n");
}

// Defined here, where Gpu is a complete type, because the unique_ptr must be able to delete it.
Renderer::~Renderer() = default;

void Renderer::ObjectRemoved(engine::WorldObject&) { _builder.ObjectRemoved(); }

// Expects the finished draw list. Colour instances and shadow matrices share one buffer, colour
// first, and trails and particles are replaced whole when there are some.
void Renderer::Upload() {
  Gpu& g = *_gpu;
  if (_bank.TakeChanged()) {
    // The element buffer binding belongs to the bound vertex array. With none bound, the index
    // buffer can be bound and unbound here without altering a vertex array left over from earlier
    // drawing.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_bank.Positions().size() * sizeof(glm::vec3)),
                 _bank.Positions().data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_bank.Indices().size() * sizeof(std::uint32_t)),
                 _bank.Indices().data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  const std::size_t colourBytes = _list.instances.size() * sizeof(MeshInstance);
  const std::size_t shadowBytes = _list.shadowInstances.size() * sizeof(glm::mat4);
  glBindBuffer(GL_ARRAY_BUFFER, g.instances);
  // Grows by half plus 4096 bytes: a need of 10000 bytes gives a capacity of 19096. The buffer
  // keeps its name, so the offsets remembered per batch slot still hold.
  if (colourBytes + shadowBytes > g.instanceCopy.size()) {
    // New storage, with room for the town to grow; all of it is uploaded below.
    const std::size_t capacity = (colourBytes + shadowBytes) * 3 / 2 + 4096;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    g.instanceCopy.assign(capacity, 0);
    // Nothing in the new storage is known, so both UploadChanged calls below treat every block as
    // changed.
    g.instanceBytes = 0;
  }
  UploadChanged(0, _list.instances.data(), colourBytes);
  // The matrices follow the colour instances directly, so one more colour instance shifts them
  // all, and they are then compared with whatever lay at their new place.
  UploadChanged(colourBytes, _list.shadowInstances.data(), shadowBytes);
  // The maximum, because a shorter frame leaves the tail of the buffer untouched and the copy
  // still matches it there.
  g.instanceBytes = std::max(g.instanceBytes, colourBytes + shadowBytes);
  g.shadowInstancesOffset = colourBytes;
  if (!_list.trails.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, g.trails);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_list.trails.size() * sizeof(ColorVertex)),
                 _list.trails.data(), GL_STREAM_DRAW);
  }
  if (!_list.particles.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, g.particles);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_list.particles.size() * sizeof(ParticleVertex)),
                 _list.particles.data(), GL_STREAM_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Brings `bytes` bytes at offset `at` of the instance buffer up to date. The buffer must be bound
// to GL_ARRAY_BUFFER and instanceCopy must already reach to at + bytes. With bytes 0 the loop
// doesn't run and nothing is uploaded.
void Renderer::UploadChanged(std::size_t at, const void* data, std::size_t bytes) {
  // Compared with what the buffer holds in blocks; the changed blocks go up in runs (a handful
  // of calls: each is a validated call in WebGL, so past a few runs the span from the first
  // changed block to the last goes up in one).
  constexpr std::size_t kBlock = 512;
  constexpr int kMostRuns = 4;
  Gpu& g = *_gpu;
  const auto* from = static_cast<const unsigned char*>(data);
  unsigned char* held = g.instanceCopy.data() + at;
  std::size_t runs[kMostRuns][2];
  int runCount = 0;
  // `first` equal to `bytes` means no changed block was found, since a real block starts below it.
  std::size_t first = bytes, last = 0;
  for (std::size_t b = 0; b < bytes; b += kBlock) {
    const std::size_t n = std::min(kBlock, bytes - b);
    // A block is skipped only if it lies wholly within the known bytes and is identical.
    if (at + b + n <= g.instanceBytes && std::memcmp(held + b, from + b, n) == 0) continue;
    if (first == bytes) first = b;
    last = b + n;
    // Past the most runs, only the span is kept (the runs are not looked at again).
    if (runCount > kMostRuns) continue;
    // A changed block that starts where the last run ends extends it: blocks 1 and 2 become one
    // run from 512 to 1536.
    if (runCount > 0 && runs[runCount - 1][1] == b) {
      runs[runCount - 1][1] = b + n;
    } else if (runCount < kMostRuns) {
      runs[runCount][0] = b;
      runs[runCount][1] = b + n;
      ++runCount;
    } else {
      // One above the limit marks an overflow. With blocks 0, 2, 4, 6 and 8 changed, the first
      // four fill the runs and the fifth sets the count to 5; the upload is then the single span
      // from 0 to 4608, unchanged blocks included.
      runCount = kMostRuns + 1;
    }
  }
  if (first == bytes) return;
  if (runCount > kMostRuns) {
    runs[0][0] = first;
    runs[0][1] = last;
    runCount = 1;
  }
  for (int r = 0; r < runCount; ++r) {
    const std::size_t begin = runs[r][0], size = runs[r][1] - runs[r][0];
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at + begin), static_cast<GLsizeiptr>(size), from + begin);
    // The copy must follow each upload, or the next frame would compare against bytes the GPU no
    // longer holds.
    std::memcpy(held + begin, from + begin, size);
  }
}

// ES 3.0 has no base-instance draw call, so a batch picks its first instance by shifting the
// attribute pointers. The batch's vertex array and the instance buffer must be bound, as
// BindBatchVao leaves them when it returns true.
void Renderer::PointMeshInstances(int firstInstance) {
  const std::intptr_t base = static_cast<std::intptr_t>(firstInstance) * static_cast<std::intptr_t>(sizeof(MeshInstance));
  for (GLuint c = 0; c < 4; ++c) {
    glVertexAttribPointer(kModelAttribute + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                          Offset(base + static_cast<std::intptr_t>(offsetof(MeshInstance, model) + c * sizeof(glm::vec4))));
  }
  glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                        Offset(base + static_cast<std::intptr_t>(offsetof(MeshInstance, color))));
  glVertexAttribPointer(kParamsAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                        Offset(base + static_cast<std::intptr_t>(offsetof(MeshInstance, params))));
}

// The shadow counterpart of PointMeshInstances. It takes bytes rather than an instance number
// because the matrices start behind the colour instances, and they are tightly packed with no
// colour or params between them.
void Renderer::PointShadowInstances(std::intptr_t offsetBytes) {
  for (GLuint c = 0; c < 4; ++c) {
    glVertexAttribPointer(kModelAttribute + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                          Offset(offsetBytes + static_cast<std::intptr_t>(c * sizeof(glm::vec4))));
  }
}

// Returns false when there is nothing to cast or no valid fit; the fit and texel size are then
// left as the caller set them. On success both maps are ready for DrawColourPass, and
// `movingShadows` tells whether the second one was drawn this frame.
bool Renderer::DrawShadowMap(const FrameView& view, glm::mat4& shadowViewProjection, float& texelWorld,
                             bool& movingShadows) {
  Gpu& g = *_gpu;
  movingShadows = false;
  if (_list.shadow.empty()) return false;
  if (g.shadowResolution != _look.shadowResolution) g.MakeShadowMap(_look.shadowResolution);
  // Fitted to the resting casters, with room above them for what moves, so that the fit stays
  // while they rest; fitted to every caster when one moves out of that depth.
  SunShadow sun;
  if (!_list.restingBounds.Empty()) {
    sun = FitSunShadow(_look.toSun, view, _list.restingBounds, _list.restingBoxes, g.shadowResolution,
                       kMovingHeadroom);
  }
  // Switching between the two fits usually changes the matrix, and the comparison further down
  // then redraws the resting map too.
  if (!sun.valid || !WithinDepth(sun, _list.casterBounds)) {
    sun = FitSunShadow(_look.toSun, view, _list.casterBounds, _list.casterBoxes, g.shadowResolution);
  }
  if (!sun.valid) return false;
  shadowViewProjection = sun.viewProjection;
  texelWorld = sun.texelWorld;

  glViewport(0, 0, g.shadowResolution, g.shadowResolution);
  glDisable(GL_BLEND);
  // The faces turned away from the sun cast: half the triangles, and no acne on lit faces.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depths away from the sun, more on steep faces, which keeps surfaces from
  // shadowing themselves.
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(g.shadow.Id());
  glUniformMatrix4fv(g.shadowViewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
  glBindVertexArray(g.shadowVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.instances);
  // The winding is set only where it changes (mirrored batches are few): each call is a
  // validated call in WebGL.
  bool mirrored = false;
  glFrontFace(GL_CW);
  // Slots are numbered by place in the whole shadow list, not per kind, so resting and moving
  // batches never share a vertex array within a frame. The winding in `mirrored` carries over from
  // one call to the next, in step with the GL state.
  auto drawCasters = [&](bool resting) {
    for (std::size_t i = 0; i < _list.shadow.size(); ++i) {
      const Batch& b = _list.shadow[i];
      if (b.resting != resting) continue;
      if (b.mirrored != mirrored) {
        mirrored = b.mirrored;
        // A mirroring transform reverses the winding on screen, so the front-face rule is reversed
        // with it to keep culling the same side.
        glFrontFace(mirrored ? GL_CCW : GL_CW);
      }
      const std::intptr_t offset =
          static_cast<std::intptr_t>(g.shadowInstancesOffset) +
          static_cast<std::intptr_t>(b.firstInstance) * static_cast<std::intptr_t>(sizeof(glm::mat4));
      if (g.BindBatchVao(true, i, offset)) PointShadowInstances(offset);
      DrawIndexed(b);
    }
  };
  // The resting map is drawn again only when its casters or its fit change.
  if (!g.keptValid || g.keptKey != _list.restingKey || g.keptViewProjection != shadowViewProjection) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFramebuffers[0]);
    glClear(GL_DEPTH_BUFFER_BIT);
    drawCasters(true);
    g.keptValid = true;
    g.keptKey = _list.restingKey;
    g.keptViewProjection = shadowViewProjection;
    ++_restingShadowDraws;
  }
  for (const Batch& b : _list.shadow) movingShadows = movingShadows || !b.resting;
  // Without moving casters the second map keeps its old content; the flag, passed on as a uniform,
  // tells the shader so.
  if (movingShadows) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFramebuffers[1]);
    glClear(GL_DEPTH_BUFFER_BIT);
    drawCasters(false);
  }
  // Puts back the culling, winding, offset and colour mask that the colour pass expects.
  glDisable(GL_POLYGON_OFFSET_FILL);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

// The indices are absolute positions in the bank, so only the start in the index buffer varies:
// first = 300 begins at byte 1200. The batch's vertex array must be bound.
void Renderer::DrawIndexed(const Batch& b) {
  glDrawElementsInstanced(GL_TRIANGLES, b.indices.count, GL_UNSIGNED_INT,
                          Offset(static_cast<std::intptr_t>(b.indices.first) * static_cast<std::intptr_t>(sizeof(std::uint32_t))),
                          b.instanceCount);
  ++_drawCalls;
}

// `firstSlot` keeps the lists of one pass apart: opaque batches use slots from 0 and transparent
// ones start after them. If they shared slots, their offsets would overwrite each other and be
// pointed again each frame.
void Renderer::DrawMeshBatches(const std::vector<Batch>& batches, std::size_t firstSlot) {
  Gpu& g = *_gpu;
  // The winding only where it changes, as in the shadow pass; it is clockwise again after.
  bool mirrored = false;
  glFrontFace(GL_CW);
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const Batch& b = batches[i];
    if (b.mirrored != mirrored) {
      mirrored = b.mirrored;
      glFrontFace(mirrored ? GL_CCW : GL_CW);
    }
    const std::intptr_t offset =
        static_cast<std::intptr_t>(b.firstInstance) * static_cast<std::intptr_t>(sizeof(MeshInstance));
    if (g.BindBatchVao(false, firstSlot + i, offset)) PointMeshInstances(b.firstInstance);
    DrawIndexed(b);
  }
  if (mirrored) glFrontFace(GL_CW);
}

// The order matters: opaque meshes lay down depth, the sky fills what they left open, and the
// blended layers come last so that they have a finished background to blend with.
void Renderer::DrawColourPass(const FrameView& view, bool shadowed, const glm::mat4& shadowViewProjection,
                              float texelWorld, bool movingShadows) {
  Gpu& g = *_gpu;
  const auto& u = g.meshU;
  glUseProgram(g.mesh.Id());
  glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
  glUniformMatrix4fv(u.shadowViewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
  // One and a half shadow texels in world units, so the offset follows the fit: a texel of 0.04
  // gives 0.06.
  glUniform1f(u.normalOffset, texelWorld * 1.5f);
  Uniform3(u.toSun, glm::normalize(_look.toSun));
  // The sun and the two ambient colours are squared per channel, so 0.5 reaches the shader as
  // 0.25; the fog colour is passed as it is.
  Uniform3(u.sunColor, _look.sunColor * _look.sunColor);
  Uniform3(u.skyAmbient, _look.skyAmbient * _look.skyAmbient);
  Uniform3(u.groundAmbient, _look.groundAmbient * _look.groundAmbient);
  Uniform3(u.cameraPosition, view.position);
  Uniform3(u.fogColor, _look.fogColor);
  glUniform3f(u.fog, _look.fogStart, _look.fogEnd, _look.fogStrength);
  glUniform1f(u.shadowEnabled, shadowed ? 1.0f : 0.0f);
  const float texel = 1.0f / static_cast<float>(std::max(g.shadowResolution, 1));
  glUniform2f(u.shadowTexel, texel, texel);
  glUniform1f(u.movingShadows, shadowed && movingShadows ? 1.0f : 0.0f);
  // These are texture unit numbers and must match the units bound just below.
  glUniform1i(u.shadowMap, 1);
  glUniform1i(u.movingShadowMap, 2);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g.shadowMaps[0]);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, g.shadowMaps[1]);
  glActiveTexture(GL_TEXTURE0);

  glBindVertexArray(g.meshVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.instances);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawMeshBatches(_list.opaque, 0);

  DrawSky(view.viewProjection);

  if (!_list.transparent.empty()) {
    // DrawSky has switched the program and vertex array and turned culling off, so the mesh state
    // is set again.
    glUseProgram(g.mesh.Id());
    glBindVertexArray(g.meshVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.instances);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still tested against the opaque depth but write none, so they don't
    // hide what is blended after them.
    glDepthMask(GL_FALSE);
    DrawMeshBatches(_list.transparent, _list.opaque.size());
  }
  glFrontFace(GL_CW);
  DrawTrails();
  DrawParticles();
}

// Draws one triangle of three vertices with no attributes enabled. Leaves depth writes and culling
// off, which later passes have to allow for.
void Renderer::DrawSky(const glm::mat4& viewProjection) {
  Gpu& g = *_gpu;
  // Behind everything: only where no mesh wrote depth.
  glUseProgram(g.sky.Id());
  const glm::mat4 inverse = glm::inverse(viewProjection);
  glUniformMatrix4fv(g.skyInverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
  Uniform3(g.skyTop, _look.skyTop);
  Uniform3(g.skyHorizon, _look.skyHorizon);
  Uniform3(g.skyBottom, _look.skyBottom);
  glBindVertexArray(g.skyVao);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // Lets a fragment at exactly the cleared depth of 1 pass, which GL_LESS would reject.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++_drawCalls;
  glDepthFunc(GL_LESS);
}

// Uses the matrix Render stored for this frame's camera. With no trails it returns before touching
// the buffer, which Upload then hasn't refilled.
void Renderer::DrawTrails() {
  if (_list.trails.empty()) return;
  Gpu& g = *_gpu;
  glUseProgram(g.trail.Id());
  glUniformMatrix4fv(g.trailViewProjection, 1, GL_FALSE, glm::value_ptr(_lastViewProjection));
  glBindVertexArray(g.trailVao);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_list.trails.size()));
  ++_drawCalls;
}

void Renderer::DrawParticles() {
  if (_list.particles.empty()) return;
  Gpu& g = *_gpu;
  glUseProgram(g.particle.Id());
  glUniformMatrix4fv(g.particleViewProjection, 1, GL_FALSE, glm::value_ptr(_lastViewProjection));
  glBindVertexArray(g.particleVao);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // additiveFirst splits the vertex list in two: with 600 vertices and a split at 360, the first
  // 360 are alpha-blended and the other 240 added. Either half may be empty and is then skipped.
  const GLsizei alphaCount = static_cast<GLsizei>(_list.additiveFirst);
  const GLsizei additiveCount = static_cast<GLsizei>(_list.particles.size() - _list.additiveFirst);
  if (alphaCount > 0) {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, alphaCount);
    ++_drawCalls;
  }
  if (additiveCount > 0) {
    // Adds the colour to what is there without darkening it, so the order among these particles
    // doesn't matter.
    glBlendFunc(GL_ONE, GL_ONE);
    glDrawArrays(GL_TRIANGLES, alphaCount, additiveCount);
    ++_drawCalls;
  }
}

// Runs one whole frame. Building the list fills the mesh bank, Upload sends both to the GPU, and
// the shadow and colour passes then read them, so these steps can't be swapped.
void Renderer::Render() {
  _drawCalls = 0;
  if (const auto* asked = _scene.FindState<engine::SceneAtmosphere>();
      asked != nullptr && asked->changes != _atmosphereChanges) {
    // Assigns just the Atmosphere base of the look, leaving its other fields alone, and only when
    // the change counter differs from the one last seen.
    static_cast<engine::Atmosphere&>(_look) = asked->atmosphere;
    _atmosphereChanges = asked->changes;
  }
  const engine::Screen& screen = _scene.GetScreen();
  // At least one pixel each way, so the aspect ratio below never divides by zero.
  const glm::ivec2 size(std::max(1, static_cast<int>(screen.width)), std::max(1, static_cast<int>(screen.height)));
  engine::Camera* camera = engine::Camera::Main(_scene);

  bool shadowed = false;
  bool movingShadows = false;
  glm::mat4 shadowViewProjection(1.0f);
  float texelWorld = 0.0f;
  FrameView view;
  if (camera != nullptr) {
    view = FrameView::Of(*camera, static_cast<float>(size.y));
    _lastViewProjection = view.viewProjection;
    _builder.Build(_scene, view, _bank, _list);
    Upload();
    shadowed = DrawShadowMap(view, shadowViewProjection, texelWorld, movingShadows);
  } else {
    // Drops the last frame's batches, since nothing was built to replace them.
    _list.Clear();
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, size.x, size.y);
  // glClear obeys the scissor and the colour and depth masks. The previous frame ended with depth
  // writes off, so without this reset the old depth would survive the clear.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClearColor(_look.skyHorizon.x, _look.skyHorizon.y, _look.skyHorizon.z, 1.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera != nullptr) {
    DrawColourPass(view, shadowed, shadowViewProjection, texelWorld, movingShadows);
  } else {
    // No camera: a level view of the horizon.
    DrawSky(glm::perspectiveLH_NO(glm::radians(60.0f), static_cast<float>(size.x) / static_cast<float>(size.y), 0.3f,
                                  1000.0f));
  }

  // The interface's starting state (see InterfaceRenderer).
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (_interfaceEnabled) {
    // World labels need a camera to be placed; the rest of the interface is drawn without one too.
    if (camera != nullptr) _interface.DrawWorldLabels(_scene, *camera);
    _interface.Draw(_scene, glm::vec2(size));
  }

  // After the first report glGetError is no longer called, so a repeating error doesn't flood the
  // log.
  if (_checkErrors && !_reportedError) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
      std::fprintf(stderr, "town: GL error 0x%04x in a frame (reported once)\n", error);
      _reportedError = true;
    }
  }
}

}  // namespace platform::gles3
