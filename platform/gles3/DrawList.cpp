#include "platform/gles3/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"

namespace platform::gles3 {

namespace {

const engine::Material& DefaultMaterial() {
  static const engine::Material m = [] {
    engine::Material d;
    d.name = "default";
    d.color = glm::vec4(0.82f, 0.82f, 0.80f, 1.0f);
    return d;
  }();
  return m;
}

/// The six planes (inward normals, xyz, and offset w) of a view-projection's frustum.
void FrustumPlanes(const glm::mat4& m, glm::vec4 (&planes)[6]) {
  // glm stores columns, so m[column][row] is picked across to form rows. A point is inside when -w
  // <= x <= w in clip space, so row3 + row0 >= 0 is the left plane and row3 - row0 >= 0 the right;
  // y and z follow suit.
  const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  planes[0] = row3 + row0;
  planes[1] = row3 - row0;
  planes[2] = row3 + row1;
  planes[3] = row3 - row1;
  planes[4] = row3 + row2;
  planes[5] = row3 - row2;
  // Unit normals make the plane equation a distance in world units, which `SphereVisible` compares
  // with a radius.
  for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
}

/// Folds a resting caster into the resting set's key (FNV-1a over its words).
std::uint64_t HashCaster(std::uint64_t key, const void* object, int detail, const glm::mat4& model) {
  std::uint64_t h = key == 0 ? 14695981039346656037ull : key;
  auto mix = [&h](std::uint64_t word) {
    h ^= word;
    h *= 1099511628211ull;
  };
  mix(reinterpret_cast<std::uintptr_t>(object));
  mix(static_cast<std::uint64_t>(detail));
  std::uint32_t bits[16];
  std::memcpy(bits, &model, sizeof bits);
  for (std::uint32_t b : bits) mix(b);
  return h;
}

/// Whether a world box (centre and half size) reaches inside every plane: a box wholly
/// outside one of them is not drawn. Tighter than the box's sphere, which passes a flat or long
/// part lying beyond an edge of the view.
bool BoxVisible(const glm::vec4 (&planes)[6], const glm::vec3& c, const glm::vec3& e) {
  for (const glm::vec4& p : planes) {
    const glm::vec3 n(p);
    if (glm::dot(n, c) + p.w < -glm::dot(glm::abs(n), e)) return false;
  }
  return true;
}

}  // namespace

FrameView FrameView::Of(const engine::Camera& camera, float drawableHeight) {
  FrameView v;
  v.view = camera.ViewMatrix();
  v.projection = camera.ProjectionMatrix();
  v.viewProjection = v.projection * v.view;
  const engine::Transform& t = camera.GetTransform();
  v.position = t.Position();
  v.right = t.Right();
  v.up = t.Up();
  v.forward = t.Forward();
  v.nearClip = camera.nearClip;
  v.farClip = camera.farClip;
  v.focalPixels = v.projection[1][1] * 0.5f * drawableHeight;
  return v;
}

void DrawList::Clear() {
  instances.clear();
  opaque.clear();
  transparent.clear();
  shadowInstances.clear();
  shadow.clear();
  casterBounds = Bounds();
  casterBoxes.clear();
  restingBounds = Bounds();
  restingBoxes.clear();
  restingKey = 0;
  trails.clear();
  particles.clear();
  additiveFirst = 0;
  drawnRenderers = 0;
}

// The first component of each kind wins. The count is stored for `Refresh`, which takes a
// different count as the sign to scan again.
void DrawListBuilder::Scan(Tracked& t) {
  t.components = t.object->Components().size();
  t.renderer = nullptr;
  t.filter = nullptr;
  t.trail = nullptr;
  t.effect = nullptr;
  for (const auto& c : t.object->Components()) {
    if (t.renderer == nullptr) t.renderer = dynamic_cast<engine::MeshRenderer*>(c.get());
    if (t.filter == nullptr) t.filter = dynamic_cast<engine::MeshFilter*>(c.get());
    if (t.trail == nullptr) t.trail = dynamic_cast<engine::Trail*>(c.get());
    if (t.effect == nullptr) t.effect = dynamic_cast<engine::ParticleEffect*>(c.get());
  }
}

void DrawListBuilder::Refresh(engine::Scene& scene) {
  const auto& objects = scene.Objects();
  if (_stale || objects.size() != _tracked.size()) {
    // Objects keep their order in the scene, so the old entries are met in the same order.
    _previous.swap(_tracked);
    _tracked.resize(objects.size());
    std::size_t old = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      Tracked& t = _tracked[i];
      std::size_t at = old;
      while (at < _previous.size() && _previous[at].object != objects[i].get()) ++at;
      if (at < _previous.size()) {
        // The same object: its caster's history carries over, and its kept pose unless the
        // address now holds another object.
        t = _previous[at];
        if (t.serial != t.object->Serial()) t.posed = false;
        old = at + 1;
      } else {
        t = Tracked();
        t.object = objects[i].get();
      }
      Scan(t);
    }
    _previous.clear();
    _stale = false;
    _componentsMade = scene.ComponentsMade();
    ListDrawn();
    return;
  }
  // Components only come: while none has been added, no entry needs a new scan.
  if (scene.ComponentsMade() == _componentsMade) return;
  _componentsMade = scene.ComponentsMade();
  for (Tracked& t : _tracked) {
    if (t.object->Components().size() != t.components) Scan(t);
  }
  ListDrawn();
}

void DrawListBuilder::ListDrawn() {
  _drawn.clear();
  for (std::size_t i = 0; i < _tracked.size(); ++i) {
    const Tracked& t = _tracked[i];
    if ((t.renderer != nullptr && t.filter != nullptr) || t.trail != nullptr || t.effect != nullptr) {
      _drawn.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

void DrawListBuilder::Build(engine::Scene& scene, const FrameView& view, MeshBank& bank, DrawList& out) {
  out.Clear();
  Refresh(scene);
  glm::vec4 planes[6];
  FrustumPlanes(view.viewProjection, planes);

  _effects.clear();
  ++_build;
  const double now = scene.Time();
  for (const std::uint32_t i : _drawn) {
    Tracked& t = _tracked[i];
    if (t.object->IsDestroyed() || !t.object->ActiveInHierarchy()) continue;
    if (t.renderer != nullptr && t.filter != nullptr) AddRenderer(t, view, planes, bank, out);
    if (t.trail != nullptr && t.trail->IsLive()) AddTrail(*t.trail, now, view, out);
    if (t.effect != nullptr && t.effect->IsLive() && !t.effect->Particles().empty()) _effects.push_back(t.effect);
  }

  // Buckets to batches, in geometry order (stable from frame to frame).
  const std::vector<IndexRange>& submeshes = bank.Submeshes();
  auto flush = [&](std::vector<std::vector<MeshInstance>>& buckets, std::vector<Batch>& batches) {
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      std::vector<MeshInstance>& bucket = buckets[k];
      if (bucket.empty()) continue;
      Batch b;
      b.indices = submeshes[k / 2];
      b.firstInstance = static_cast<int>(out.instances.size());
      b.instanceCount = static_cast<int>(bucket.size());
      b.mirrored = (k % 2) == 1;
      out.instances.insert(out.instances.end(), bucket.begin(), bucket.end());
      batches.push_back(b);
      bucket.clear();
    }
  };
  flush(_opaqueBuckets, out.opaque);
  flush(_transparentBuckets, out.transparent);
  for (int resting = 0; resting < 2; ++resting) {
    for (std::size_t k = static_cast<std::size_t>(resting); k < _shadowBuckets.size(); k += 2) {
      std::vector<glm::mat4>& bucket = _shadowBuckets[k];
      if (bucket.empty()) continue;
      Batch b;
      b.firstInstance = static_cast<int>(out.shadowInstances.size());
      b.instanceCount = static_cast<int>(bucket.size());
      b.indices = _shadowRanges[k / 4];
      b.mirrored = (k / 2) % 2 == 1;
      b.resting = resting == 1;
      out.shadowInstances.insert(out.shadowInstances.end(), bucket.begin(), bucket.end());
      out.shadow.push_back(b);
      bucket.clear();
    }
  }
  AddParticles(out, view);
}

void DrawListBuilder::AddRenderer(Tracked& t, const FrameView& view, const glm::vec4 (&planes)[6], MeshBank& bank,
                                  DrawList& out) {
  const engine::MeshRenderer& renderer = *t.renderer;
  const engine::MeshRef& mesh = t.filter->GetMesh();
  if (!renderer.IsLive() || !mesh || mesh->submeshes.empty()) return;
  // The baked mesh and what the world pose gives are kept while neither changes: most of a
  // town stands still. The bank keeps its entries in place, so the kept one is still the mesh's
  // while it was baked from the same owner (a new mesh at a freed address is baked again).
  const engine::Transform& transform = t.object->GetTransform();
  const std::uint64_t pose = transform.PoseStamp();
  const bool sameMesh = t.baked != nullptr && !t.baked->source.owner_before(mesh) && !mesh.owner_before(t.baked->source);
  if (!sameMesh) t.baked = &bank.Get(mesh);
  const BakedMesh& baked = *t.baked;
  if (baked.all.count == 0) return;
  if (!sameMesh || !t.posed || t.pose != pose) {
    const glm::mat4 m = transform.LocalToWorld();
    t.world = m;
    // The world box round the mesh's box: each world axis takes the absolute spread of the
    // local axes.
    t.center = glm::vec3(m * glm::vec4(baked.center, 1.0f));
    const glm::mat3 spread(glm::abs(glm::vec3(m[0])), glm::abs(glm::vec3(m[1])), glm::abs(glm::vec3(m[2])));
    t.extent = spread * baked.extent;
    t.scale = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
    t.mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    t.pose = pose;
    t.serial = t.object->Serial();
    t.posed = true;
  }
  const glm::mat4& model = t.world;
  const glm::vec3& center = t.center;
  const glm::vec3& extent = t.extent;
  const bool mirrored = t.mirrored;
  // Round parts a few pixels across are drawn coarse, in both passes (a part's shadow is about
  // its own size on screen).
  BakedDetail detail = baked.Full();
  if (baked.coarseError > 0.0f && view.focalPixels > 0.0f) {
    const float scale = t.scale;
    const bool orthographic = view.projection[3][3] == 1.0f;
    const float depth = orthographic ? 1.0f : glm::dot(center - view.position, view.forward);
    if (depth > view.nearClip && baked.coarseError * scale * view.focalPixels < kCoarseErrorPixels * depth) {
      detail = baked.coarse;
    }
  }

  const std::size_t needed = static_cast<std::size_t>(bank.Submeshes().size()) * 2;
  if (_opaqueBuckets.size() < needed) {
    _opaqueBuckets.resize(needed);
    _transparentBuckets.resize(needed);
  }
  if (_shadowBuckets.size() < static_cast<std::size_t>(bank.MeshCount()) * 4) {
    _shadowBuckets.resize(static_cast<std::size_t>(bank.MeshCount()) * 4);
    _shadowRanges.resize(bank.MeshCount());
  }
  _shadowRanges[static_cast<std::size_t>(detail.index)] = detail.all;

  const std::vector<engine::MaterialRef>& materials = renderer.Materials();
  bool castsShadow = false;
  bool drawn = false;
  const bool visible = BoxVisible(planes, center, extent);
  for (int i = 0; i < baked.submeshCount; ++i) {
    const engine::Material* m = &DefaultMaterial();
    if (!materials.empty()) {
      const engine::MaterialRef& slot = materials[std::min<std::size_t>(i, materials.size() - 1)];
      if (slot) m = slot.get();
    }
    if (m->color.w <= 0.002f) continue;
    if (m->color.w >= 0.5f) castsShadow = true;
    if (!visible) continue;
    drawn = true;
    MeshInstance inst{model, m->color, glm::vec4(m->emission, m->shininess, 0.0f, 0.0f)};
    const std::size_t bucket = static_cast<std::size_t>(detail.firstSubmesh + i) * 2 + (mirrored ? 1 : 0);
    if (m->color.w >= 0.999f) {
      _opaqueBuckets[bucket].push_back(inst);
    } else {
      _transparentBuckets[bucket].push_back(inst);
    }
  }
  if (drawn) ++out.drawnRenderers;
  // The shadow map need only cover the casters: a receiver beyond them compares against the
  // map's far depth and stays lit.
  if (castsShadow && renderer.castShadows) {
    Bounds box;
    box.Add(center - extent);
    box.Add(center + extent);
    out.casterBounds.Add(box);
    out.casterBoxes.push_back(box);
    // Resting: the same matrix and detail as in the build before, for long enough.
    if (t.seen + 1 == _build && t.detail == detail.index && t.model == model) {
      t.still = std::min(t.still + 1, kRestingFrames);
    } else {
      t.still = 0;
      t.model = model;
      t.detail = detail.index;
    }
    t.seen = _build;
    const bool resting = t.still >= kRestingFrames;
    if (resting) {
      out.restingBounds.Add(box);
      out.restingBoxes.push_back(box);
      out.restingKey = HashCaster(out.restingKey, t.object, detail.index, model);
    }
    _shadowBuckets[(static_cast<std::size_t>(detail.index) * 2 + (mirrored ? 1 : 0)) * 2 + (resting ? 1 : 0)].push_back(model);
  }
}

// Builds a ribbon facing the camera: each point gives a left and a right vertex, and each
// neighbouring pair of points a quad of two triangles, so n points give at most (n - 1) * 6
// vertices.
void DrawListBuilder::AddTrail(const engine::Trail& trail, double now, const FrameView& view, DrawList& out) {
  const auto& points = trail.Points();
  // The negated comparisons also turn away NaN, and a positive `time` is needed for the division
  // below.
  if (points.size() < 2 || !(trail.time > 0.0f) || !(trail.width > 0.0f)) return;
  const std::size_t n = points.size();
  const float halfWidth = trail.width * 0.5f;
  glm::vec3 lastSide(0.0f);
  bool haveSide = false;
  ColorVertex prevL{}, prevR{};
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 p = points[i].position;
    // The direction runs from the previous point to the next; at the two ends the point itself
    // stands in for the missing neighbour.
    const glm::vec3 tangent = points[std::min(i + 1, n - 1)].position - points[i > 0 ? i - 1 : 0].position;
    glm::vec3 side = glm::cross(tangent, p - view.position);
    const float len = glm::length(side);
    // The cross product vanishes when points coincide or the trail runs along the line of sight.
    // The last good side is then reused, and no quad is emitted until there has been one.
    if (len > 1e-6f) {
      side /= len;
      lastSide = side;
      haveSide = true;
    } else {
      side = lastSide;
    }
    // Older points fade out and narrow towards the tail.
    const float age = static_cast<float>(now - points[i].at);
    const float life = std::clamp(1.0f - age / trail.time, 0.0f, 1.0f);
    // At age 0.5 of a 2 second trail, life is 0.75 and the width factor 0.35 + 0.4875 = 0.8375.
    // The tail narrows to 35 %, with alpha reaching zero there.
    const float w = halfWidth * (0.35f + 0.65f * life);
    glm::vec4 c = trail.color;
    c.w *= life;
    const ColorVertex l{p - side * w, c}, r{p + side * w, c};
    if (i > 0 && haveSide) {
      out.trails.insert(out.trails.end(), {prevL, prevR, r, prevL, r, l});
    }
    prevL = l;
    prevR = r;
  }
}

void DrawListBuilder::AddParticles(DrawList& out, const FrameView& view) {
  _alphaParticles.clear();
  auto shade = [](const engine::ParticleEffect& fx, const engine::ParticleEffect::Particle& p, float& size) {
    // A lifetime of zero or less counts as the end of life, where alpha is zero, so such particles
    // are skipped.
    const float t = fx.lifetime > 0.0f ? std::clamp(p.age / fx.lifetime, 0.0f, 1.0f) : 1.0f;
    // A quick fade in, a long fade out, and a slight shrink at the end of life.
    const float fadeIn = std::min(t / 0.08f, 1.0f);
    const float fadeOut = 1.0f - glm::smoothstep(0.55f, 1.0f, t);
    // At t = 0.775 the fade-out is one half and the size about 0.76 of full.
    size = fx.size * (1.0f - 0.4f * t * t);
    glm::vec4 c = fx.color;
    c.w *= fadeIn * fadeOut;
    return c;
  };
  auto quad = [&](const glm::vec3& center, float size, const glm::vec4& color) {
    const glm::vec3 r = view.right * (size * 0.5f), u = view.up * (size * 0.5f);
    const ParticleVertex a{center - r - u, {-1, -1}, color}, b{center + r - u, {1, -1}, color};
    const ParticleVertex c{center + r + u, {1, 1}, color}, d{center - r + u, {-1, 1}, color};
    out.particles.insert(out.particles.end(), {a, b, c, a, c, d});
  };
  for (const engine::ParticleEffect* fx : _effects) {
    if (fx->blend != engine::ParticleBlend::Alpha) continue;
    for (const auto& p : fx->Particles()) {
      float size = 0.0f;
      const glm::vec4 c = shade(*fx, p, size);
      if (c.w <= 0.002f || size <= 0.0f) continue;
      // Depth is measured along the view direction, not as distance from the eye, which suits
      // billboards that all lie parallel to the view plane.
      _alphaParticles.push_back({glm::dot(p.position - view.position, view.forward), p.position, size, c});
    }
  }
  // Far to near, across all alpha effects, so that nearer particles blend over farther ones.
  std::sort(_alphaParticles.begin(), _alphaParticles.end(),
            [](const SortedParticle& a, const SortedParticle& b) { return a.depth > b.depth; });
  for (const SortedParticle& p : _alphaParticles) quad(p.position, p.size, p.color);
  // Counted in vertices, six per particle: ten alpha particles put the first additive vertex at
  // 60.
  out.additiveFirst = out.particles.size();
  // Adding light gives the same sum in any order, so these need no sort.
  for (const engine::ParticleEffect* fx : _effects) {
    if (fx->blend != engine::ParticleBlend::Additive) continue;
    for (const auto& p : fx->Particles()) {
      float size = 0.0f;
      const glm::vec4 c = shade(*fx, p, size);
      if (c.w > 0.002f && size > 0.0f) quad(p.position, size, c);
    }
  }
}

}  // namespace platform::gles3
