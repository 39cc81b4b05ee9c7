#include "platform/gles3/Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Transform.h"

namespace platform::gles3 {

namespace {

glm::vec3 FaceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  // The length is twice the triangle's area. A collapsed triangle has no direction, so it gets
  // straight up instead of a division by zero.
  return len > 1e-12f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
}

/// Builds convex shapes: each face is turned so that it faces away from a point inside.
class Builder {
 public:
  explicit Builder(glm::vec3 inside = glm::vec3(0.0f)) : _inside(inside) {}

  void Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // A negative product means the normal points towards the interior point, and swapping two
    // corners reverses it. That point must not lie in the face's plane: the product is then zero
    // and the order stays as given.
    if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - _inside) < 0.0f) std::swap(b, c);
    Push(a, b, c);
  }
  /// A planar quad a-b-c-d, corners in order round its edge.
  void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  /// A triangle wound as given (for faces of zero-thickness shapes).
  void Push(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 n = FaceNormal(a, b, c);
    _out.push_back({a, n});
    _out.push_back({b, n});
    _out.push_back({c, n});
  }
  std::vector<Vertex> Take() { return std::move(_out); }

 private:
  glm::vec3 _inside;
  std::vector<Vertex> _out;
};

std::vector<Vertex> BuildBox() {
  Builder b;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (float side : {-0.5f, 0.5f}) {
      std::array<glm::vec3, 4> q;
      const float us[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
      const float vs[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
      for (int k = 0; k < 4; ++k) {
        q[k][axis] = side;
        q[k][u] = us[k];
        q[k][v] = vs[k];
      }
      // Both sides can use one corner order because the builder turns the faces.
      b.Quad(q[0], q[1], q[2], q[3]);
    }
  }
  return b.Take();
}

std::vector<Vertex> BuildRoundedBox() {
  // A cube with every edge and corner cut by a chamfer of 0.1 (a fifth of the half size).
  constexpr float h = 0.5f;
  constexpr float i = 0.4f;
  Builder b;
  // The point of the chamfered cube nearest a corner (sx, sy, sz) on the face of `axis`.
  auto corner = [&](int axis, float sx, float sy, float sz) {
    // Two coordinates are inset and the face's own reaches the full half size: axis 0 with signs
    // (1, 1, 1) gives (0.5, 0.4, 0.4).
    glm::vec3 p(sx * i, sy * i, sz * i);
    p[axis] = (axis == 0 ? sx : axis == 1 ? sy : sz) * h;
    return p;
  };
  const float signs[2] = {-1.0f, 1.0f};
  // Faces.
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (float s : signs) {
      std::array<glm::vec3, 4> q;
      const float us[4] = {-1, 1, 1, -1};
      const float vs[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k) {
        glm::vec3 sign(0.0f);
        sign[axis] = s;
        sign[u] = us[k];
        sign[v] = vs[k];
        q[k] = corner(axis, sign.x, sign.y, sign.z);
      }
      b.Quad(q[0], q[1], q[2], q[3]);
    }
  }
  // Edge bevels: along `axis`, between the faces of the two other axes.
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (float su : signs) {
      for (float sv : signs) {
        glm::vec3 lo(0.0f), hi(0.0f);
        lo[axis] = -1;
        hi[axis] = 1;
        lo[u] = hi[u] = su;
        lo[v] = hi[v] = sv;
        // The corners go out along one face's rim and back along the other's, which keeps them in
        // order round the bevel. For axis 0 with both signs 1, the rims lie at y 0.5, z 0.4 and at
        // y 0.4, z 0.5.
        b.Quad(corner(u, lo.x, lo.y, lo.z), corner(u, hi.x, hi.y, hi.z), corner(v, hi.x, hi.y, hi.z),
               corner(v, lo.x, lo.y, lo.z));
      }
    }
  }
  // Corner triangles.
  for (float sx : signs) {
    for (float sy : signs) {
      for (float sz : signs) b.Triangle(corner(0, sx, sy, sz), corner(1, sx, sy, sz), corner(2, sx, sy, sz));
    }
  }
  return b.Take();
}

/// Facets round a cylinder or cone: in full, and in the coarse form a few pixels across.
constexpr int kRoundSegments = 12;
constexpr int kCoarseRoundSegments = 6;

glm::vec3 Ring(int k, int segments, float y) {
  // The seam's last corner is the first one exactly, so the surface is closed.
  const float a = glm::two_pi<float>() * static_cast<float>(k % segments) / static_cast<float>(segments);
  return {0.5f * std::cos(a), y, 0.5f * std::sin(a)};
}

std::vector<Vertex> BuildCylinder(int segments) {
  Builder b;
  const glm::vec3 top(0.0f, 0.5f, 0.0f), bottom(0.0f, -0.5f, 0.0f);
  for (int k = 0; k < segments; ++k) {
    const glm::vec3 b0 = Ring(k, segments, -0.5f), b1 = Ring(k + 1, segments, -0.5f), t0 = Ring(k, segments, 0.5f),
                    t1 = Ring(k + 1, segments, 0.5f);
    b.Quad(b0, b1, t1, t0);
    b.Triangle(top, t0, t1);
    b.Triangle(bottom, b0, b1);
  }
  return b.Take();
}

std::vector<Vertex> BuildCone(int segments) {
  Builder b(glm::vec3(0.0f, -0.25f, 0.0f));
  const glm::vec3 tip(0.0f, 0.5f, 0.0f), bottom(0.0f, -0.5f, 0.0f);
  for (int k = 0; k < segments; ++k) {
    const glm::vec3 b0 = Ring(k, segments, -0.5f), b1 = Ring(k + 1, segments, -0.5f);
    b.Triangle(tip, b0, b1);
    b.Triangle(bottom, b0, b1);
  }
  return b.Take();
}

/// The icosahedron, each face cut in four once (`subdivided`) or not (the coarse form).
std::vector<Vertex> BuildSphere(bool subdivided) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<glm::vec3> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                            {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  auto onSphere = [](const glm::vec3& v) { return glm::normalize(v) * 0.5f; };
  Builder b;
  for (const auto& f : faces) {
    const glm::vec3 a = onSphere(p[f[0]]), c = onSphere(p[f[1]]), d = onSphere(p[f[2]]);
    if (!subdivided) {
      b.Triangle(a, c, d);
      continue;
    }
    const glm::vec3 ac = onSphere(a + c), cd = onSphere(c + d), da = onSphere(d + a);
    b.Triangle(a, ac, da);
    b.Triangle(c, cd, ac);
    b.Triangle(d, da, cd);
    b.Triangle(ac, cd, da);
  }
  return b.Take();
}

std::vector<Vertex> BuildPlane() {
  // The builder's interior point lies in this plane, so Triangle could not tell the two sides
  // apart; Push keeps the order given.
  Builder b;
  const glm::vec3 a(-0.5f, 0, -0.5f), c(0.5f, 0, -0.5f), d(0.5f, 0, 0.5f), e(-0.5f, 0, 0.5f);
  // The up face: (b - a) x (c - a) points along +y for this order.
  b.Push(a, e, d);
  b.Push(a, d, c);
  // The down face.
  b.Push(a, d, e);
  b.Push(a, c, d);
  return b.Take();
}

std::vector<Vertex> BuildWedge() {
  // The centroid of the triangular cross-section. The default origin would not do: the slope runs
  // through y = z and contains it, leaving that face's direction undecided.
  Builder b(glm::vec3(0.0f, -1.0f / 6.0f, 1.0f / 6.0f));
  const glm::vec3 bl(-0.5f, -0.5f, -0.5f), br(0.5f, -0.5f, -0.5f);   // bottom front
  const glm::vec3 bbl(-0.5f, -0.5f, 0.5f), bbr(0.5f, -0.5f, 0.5f);   // bottom back
  const glm::vec3 tl(-0.5f, 0.5f, 0.5f), tr(0.5f, 0.5f, 0.5f);       // top back
  b.Quad(bl, br, bbr, bbl);
  b.Quad(bbl, bbr, tr, tl);
  b.Quad(bl, br, tr, tl);
  b.Triangle(bl, bbl, tl);
  b.Triangle(br, bbr, tr);
  return b.Take();
}

}  // namespace

const std::vector<Vertex>& ShapeTriangles(engine::Shape shape, Detail detail) {
  static const std::array<std::vector<Vertex>, 7> shapes = {BuildBox(),      BuildRoundedBox(),
                                                            BuildCylinder(kRoundSegments), BuildCone(kRoundSegments),
                                                            BuildSphere(true), BuildPlane(), BuildWedge()};
  static const std::array<std::vector<Vertex>, 7> coarse = {BuildBox(), BuildBox(), BuildCylinder(kCoarseRoundSegments),
                                                            BuildCone(kCoarseRoundSegments), BuildSphere(false),
                                                            BuildPlane(), BuildWedge()};
  return (detail == Detail::kCoarse ? coarse : shapes)[static_cast<std::size_t>(shape)];
}

bool HasCoarseForm(engine::Shape shape) {
  return shape == engine::Shape::RoundedBox || shape == engine::Shape::Cylinder || shape == engine::Shape::Cone ||
         shape == engine::Shape::Sphere;
}

float CoarseError(const engine::MeshPart& part) {
  const glm::vec3 size = glm::abs(part.scale);
  const float largest = std::max({size.x, size.y, size.z});
  switch (part.shape) {
    case engine::Shape::Sphere:
      // The icosahedron's faces come within 0.79 of the radius, the full form's within 0.95.
      return 0.2f * 0.5f * largest;
    case engine::Shape::Cylinder:
    case engine::Shape::Cone: {
      // Six facets' edges at cos 30 degrees of the radius, twelve's at cos 15.
      const bool turned = part.rotation != glm::vec3(0.0f);
      return 0.134f * 0.5f * (turned ? largest : std::max(size.x, size.z));
    }
    case engine::Shape::RoundedBox:
      return 0.1f * largest;
    default:
      return 0.0f;
  }
}

void AppendPart(const engine::MeshPart& part, std::vector<Vertex>& out, Detail detail) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), part.position);
  m *= glm::mat4_cast(engine::EulerToQuat(part.rotation));
  m = glm::scale(m, part.scale);
  const bool mirrored = part.scale.x * part.scale.y * part.scale.z < 0.0f;
  const std::vector<Vertex>& shape = ShapeTriangles(part.shape, detail);
  for (std::size_t i = 0; i + 2 < shape.size(); i += 3) {
    const glm::vec3 a(m * glm::vec4(shape[i].position, 1.0f));
    glm::vec3 b(m * glm::vec4(shape[i + 1].position, 1.0f));
    glm::vec3 c(m * glm::vec4(shape[i + 2].position, 1.0f));
    if (mirrored) std::swap(b, c);
    const glm::vec3 n = FaceNormal(a, b, c);
    out.push_back({a, n});
    out.push_back({b, n});
    out.push_back({c, n});
  }
}

}  // namespace platform::gles3
