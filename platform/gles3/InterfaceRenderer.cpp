#include "platform/gles3/InterfaceRenderer.h"

#include <cstddef>
#include <cstring>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "platform/gles3/FontAtlas.h"
#include "platform/gles3/Gl.h"
#include "platform/gles3/GlProgram.h"
#include "platform/gles3/InterfaceAtlases.h"
#include "platform/gles3/InterfaceBuilder.h"
#include "platform/gles3/InterfaceMesh.h"
#include "platform/gles3/MipChain.h"
#include "platform/gles3/ParallelFor.h"

namespace platform::gles3 {

namespace {

// The attribute locations must match those set up in Pass::Make.
const char* const kInterfaceVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in vec4 aParams;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutline;
out vec4 vParams;
void main() {
  vUv = aUv;
  vColor = aColor;
  vOutline = aOutline;
  vParams = aParams;
  gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

// Sprites: the premultiplied atlas times the premultiplied tint. Text: the font's distance
// field, fill over outline, each edge anti-aliased over one screen pixel. Both atlases are
// sampled everywhere (derivatives need uniform control flow); the kind picks one.
const char* const kInterfaceFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vOutline;
in vec4 vParams;
uniform sampler2D uSprites;
uniform sampler2D uFont;
uniform vec2 uFontSize;
uniform float uFieldScale;
uniform float uFieldEdge;
out vec4 fragColor;
void main() {
  vec4 sprite = texture(uSprites, vUv) * vColor;
  float field = texture(uFont, vUv).r;
  vec2 texel = vUv * uFontSize;
  float aa = max(0.5 * (length(dFdx(texel)) + length(dFdy(texel))), 1e-4);
  float d = (field - uFieldEdge) * uFieldScale + vParams.z;
  float fill = clamp(d / aa + 0.5, 0.0, 1.0);
  float outer = clamp((d + vParams.y) / aa + 0.5, 0.0, 1.0);
  vec4 fillColor = vColor * fill;
  vec4 text = fillColor + vOutline * outer * (1.0 - fillColor.a);
  fragColor = vParams.x > 0.5 ? text : sprite;
}
)";

/// Runs `fn` on a worker where threads can start, else when its result is first asked for.
/// (The worker gets copies, so a failed start leaves the arguments for the fallback.)
template <class Fn, class... Args>
auto Start(Fn&& fn, Args&&... args) {
  if constexpr (kCanStartThreads) {
    try {
      // Passing the arguments as lvalues makes std::async copy them. It throws system_error when
      // no thread can start, and control then falls through to the deferred call.
      return std::async(std::launch::async, fn, args...);
    } catch (const std::system_error&) {
    }
  }
  // A deferred task runs inside get() or wait(), on the thread that calls it.
  return std::async(std::launch::deferred, std::forward<Fn>(fn), std::forward<Args>(args)...);
}

/// What the worker makes: both atlases with their mip levels.
struct Baked {
  InterfaceAtlases atlases;
};

#ifdef TOWN_BAKED_ATLASES
/// The atlases baked before the game started, by the browser page's workers: the sprites and
/// the font, each in a file of its own under `TOWN_BAKED_ATLASES`.
InterfaceAtlases ReadBaked() {
  InterfaceAtlases a;
  auto read = [](const char* name, InterfaceAtlases& into, std::string& error) {
    const std::string file = std::string(TOWN_BAKED_ATLASES) + "/" + name;
    std::vector<std::uint8_t> bytes;
    if (FontAtlas::ReadFile(file, bytes, error) && ReadInterfaceAtlases(bytes, into, error)) return true;
    error = file + ": " + error;
    return false;
  };
  InterfaceAtlases sprites;
  std::string error;
  if (read("sprites.atlas", sprites, error)) {
    a.sprites = std::move(sprites.sprites);
    a.spriteMips = std::move(sprites.spriteMips);
  } else {
    std::fprintf(stderr, "town: the interface's sprites are missing: %s\n", error.c_str());
  }
  InterfaceAtlases font;
  if (read("font.atlas", font, a.fontProblem)) {
    a.font = std::move(font.font);
    a.fontProblem = std::move(font.fontProblem);
    a.fontMips = std::move(font.fontMips);
  }
  return a;
}
#endif

Baked Make() {
  Baked b;
#ifdef TOWN_BAKED_ATLASES
  b.atlases = ReadBaked();
#else
  b.atlases = BakeInterfaceAtlases();
#endif
  // The bakers make the mip levels with their atlas; a file without them gets them here.
  MakeInterfaceMips(b.atlases);
  return b;
}

/// The bake `StartBaking` began and no `Init` has taken yet.
std::mutex gEarlyMutex;
std::future<Baked> gEarly;

/// A vertex array with its own vertex and index buffers, for one pass, and what they hold.
struct Pass {
  GLuint vao = 0, vertices = 0, indices = 0;
  std::vector<InterfaceVertex> heldVertices;
  std::vector<std::uint32_t> heldIndices;

  /// Whether the buffers hold `mesh` already.
  bool Holds(const InterfaceMesh& mesh) const {
    const auto& v = mesh.Vertices();
    const auto& i = mesh.Indices();
    return v.size() == heldVertices.size() && i.size() == heldIndices.size() &&
           std::memcmp(v.data(), heldVertices.data(), v.size() * sizeof(InterfaceVertex)) == 0 &&
           std::memcmp(i.data(), heldIndices.data(), i.size() * sizeof(std::uint32_t)) == 0;
  }

  void Make() {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vertices);
    glGenBuffers(1, &indices);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    // The index buffer binding is stored in the vertex array, so it has to be made while that
    // array is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    auto attribute = [](GLuint at, GLint size, std::size_t offset) {
      glEnableVertexAttribArray(at);
      // Records the buffer now bound to GL_ARRAY_BUFFER together with the layout; the last
      // argument is a byte offset into it.
      glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(InterfaceVertex)),
                            reinterpret_cast<const void*>(offset));
    };
    attribute(0, 3, offsetof(InterfaceVertex, position));
    attribute(1, 2, offsetof(InterfaceVertex, uv));
    attribute(2, 4, offsetof(InterfaceVertex, color));
    attribute(3, 4, offsetof(InterfaceVertex, outlineColor));
    attribute(4, 4, offsetof(InterfaceVertex, params));
    // The vertex array is released first, so later binding changes cannot alter it.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  void Delete() {
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    const GLuint buffers[] = {vertices, indices};
    // GL ignores zero names, so a pass that was never made can be deleted too.
    glDeleteBuffers(2, buffers);
    vao = vertices = indices = 0;
  }
};

GLuint MakeTexture(GLenum internalFormat, GLenum format, glm::ivec2 size, const void* pixels,
                   const std::vector<MipLevel>& mips) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Rows are tightly packed. Under the default alignment of 4, a one-channel row 6 pixels wide
  // would be read as 8 bytes and the image would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), size.x, size.y, 0, format, GL_UNSIGNED_BYTE, pixels);
  for (std::size_t i = 0; i < mips.size(); ++i) {
    // The base image is level 0, so entry 0 of the list goes to level 1.
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), static_cast<GLint>(internalFormat), mips[i].size.x,
                 mips[i].size.y, 0, format, GL_UNSIGNED_BYTE, mips[i].pixels.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The chain stops before 1x1. Without this limit GL would treat the texture as incomplete and
  // sample black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mips.size()));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips.empty() ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

}  // namespace

struct InterfaceRenderer::Gpu {
  GlProgram program;
  GLint transform = -1, fontSize = -1, fieldScale = -1, fieldEdge = -1;
  Pass canvases, world;
  GLuint spriteTexture = 0, fontTexture = 0;
  std::future<Baked> pending;
  // Owns the atlases that the builder refers to. It must stay in place while the builder lives,
  // and being declared earlier it is destroyed later.
  std::optional<Baked> baked;
  std::optional<InterfaceBuilder> builder;
  InterfaceMesh mesh;

  ~Gpu() {
    // Pending work is finished before the GL objects are released.
    if (pending.valid()) pending.wait();
    canvases.Delete();
    world.Delete();
    const GLuint textures[] = {spriteTexture, fontTexture};
    glDeleteTextures(2, textures);
  }

  /// Uploads `mesh` into `pass` unless it holds it already, and draws it with `matrix`; one
  /// draw call.
  void Submit(Pass& pass, const glm::mat4& matrix) {
    glUseProgram(program.Id());
    glUniformMatrix4fv(transform, 1, GL_FALSE, glm::value_ptr(matrix));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, spriteTexture);
    glBindVertexArray(pass.vao);
    if (!pass.Holds(mesh)) {
      glBindBuffer(GL_ARRAY_BUFFER, pass.vertices);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Vertices().size() * sizeof(InterfaceVertex)),
                   mesh.Vertices().data(), GL_DYNAMIC_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Indices().size() * sizeof(std::uint32_t)),
                   mesh.Indices().data(), GL_DYNAMIC_DRAW);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.Indices().size()), GL_UNSIGNED_INT, nullptr);
    // The pass keeps what its buffers hold; the mesh is cleared before it is built again.
    mesh.Swap(pass.heldVertices, pass.heldIndices);
    glBindVertexArray(0);
  }
};

InterfaceRenderer::InterfaceRenderer() = default;

// Defined here, where Gpu is a complete type, as deleting it requires.
InterfaceRenderer::~InterfaceRenderer() = default;

bool InterfaceRenderer::Init() {
  auto gpu = std::make_unique<Gpu>();
  try {
    gpu->program.Build("interface", kInterfaceVertex, kInterfaceFragment);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "town: %s\n", e.what());
    return false;
  }
  const GLuint p = gpu->program.Id();
  gpu->transform = gpu->program.Uniform("uTransform");
  gpu->fontSize = gpu->program.Uniform("uFontSize");
  gpu->fieldScale = gpu->program.Uniform("uFieldScale");
  gpu->fieldEdge = gpu->program.Uniform("uFieldEdge");
  glUseProgram(p);
  glUniform1i(gpu->program.Uniform("uSprites"), 0);
  glUniform1i(gpu->program.Uniform("uFont"), 1);
  glUseProgram(0);
  gpu->canvases.Make();
  gpu->world.Make();

  // The atlases are painted and baked (or read, where the browser page's workers baked them)
  // on a worker until the first frame.
  {
    const std::lock_guard<std::mutex> lock(gEarlyMutex);
    gpu->pending = std::move(gEarly);
  }
  if (!gpu->pending.valid()) gpu->pending = Start(Make);
  _gpu = std::move(gpu);
  return true;
}

void InterfaceRenderer::StartBaking() {
  const std::lock_guard<std::mutex> lock(gEarlyMutex);
  if (!gEarly.valid()) gEarly = Start(Make);
}

bool InterfaceRenderer::Ready() {
  if (!_gpu) return false;
  Gpu& g = *_gpu;
  if (g.builder) return true;
  if (!g.pending.valid()) return false;
  g.baked = g.pending.get();
  const SpriteAtlas& sprites = g.baked->atlases.sprites;
  g.spriteTexture = MakeTexture(GL_RGBA8, GL_RGBA, sprites.Size(), sprites.Rgba().data(), g.baked->atlases.spriteMips);
  const Font* font = nullptr;
  if (g.baked->atlases.font) {
    const FontAtlas& atlas = *g.baked->atlases.font;
    g.fontTexture = MakeTexture(GL_R8, GL_RED, atlas.Size(), atlas.Pixels().data(), g.baked->atlases.fontMips);
    font = &atlas.GetFont();
    glUseProgram(g.program.Id());
    glUniform2f(g.fontSize, static_cast<float>(atlas.Size().x), static_cast<float>(atlas.Size().y));
    glUniform1f(g.fieldScale, 255.0f * font->SdfSpread() / 128.0f);
    glUniform1f(g.fieldEdge, 128.0f / 255.0f);
    glUseProgram(0);
  } else {
    const std::uint8_t empty = 0;
    g.fontTexture = MakeTexture(GL_R8, GL_RED, {1, 1}, &empty, {});
    std::fprintf(stderr, "town: text is not drawn: %s\n", g.baked->atlases.fontProblem.c_str());
  }
  g.builder.emplace(sprites, font);
  return true;
}

void InterfaceRenderer::DrawWorldLabels(engine::Scene& scene, const engine::Camera& camera) {
  _drawCalls = 0;
  // Tells Draw that the count for this frame has begun. It is set before the early returns, so a
  // frame with no visible labels is handled the same way.
  _drewWorldLabels = true;
  if (!Ready()) return;
  Gpu& g = *_gpu;
  g.mesh.Clear();
  g.builder->AddWorldLabels(scene, camera, g.mesh);
  if (g.mesh.Empty()) return;
  g.Submit(g.world, camera.ViewProjectionMatrix());
  ++_drawCalls;
}

void InterfaceRenderer::Draw(engine::Scene& scene, glm::vec2 screenPixels) {
  // Call DrawWorldLabels before Draw: the count then runs on, to 2 when both passes draw. Without
  // it, the count starts afresh here.
  if (!_drewWorldLabels) _drawCalls = 0;
  _drewWorldLabels = false;
  if (!Ready()) return;
  Gpu& g = *_gpu;
  g.mesh.Clear();
  g.builder->AddCanvases(scene, g.mesh);
  if (g.mesh.Empty()) return;
  // Screen pixels from the bottom-left corner to clip space; depth flattened to the near plane.
  glm::mat4 toClip(0.0f);
  // On a screen 800 pixels wide, x = 0 maps to -1 and x = 800 to 1. The lower bound of 1 avoids
  // dividing by zero for an empty window.
  toClip[0][0] = 2.0f / glm::max(screenPixels.x, 1.0f);
  toClip[1][1] = 2.0f / glm::max(screenPixels.y, 1.0f);
  // Shifts the origin to the lower-left corner; z comes out as 0 and w as 1 whatever the vertex's
  // depth.
  toClip[3] = glm::vec4(-1.0f, -1.0f, 0.0f, 1.0f);
  g.Submit(g.canvases, toClip);
  ++_drawCalls;
}

}  // namespace platform::gles3
