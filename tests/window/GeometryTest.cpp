/*
 * Checks the triangles made for each shape, their placement as mesh parts, and the bank that bakes
 * meshes into shared position and index ranges. Volume and Closed measure a triangle list as a
 * solid: together they reveal holes, reversed faces and wrong sizes without listing vertices.
 * Expected volumes come from formulas for the unit shapes. The bank tests then follow counts and
 * ranges through full and coarse detail, repeated requests and a reused address.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Mesh.h"
#include "platform/gles3/Geometry.h"
#include "platform/gles3/MeshBank.h"

namespace {

using engine::Shape;
using platform::gles3::Vertex;

/// Six times the signed volume enclosed (divergence theorem): positive when faces wind out.
double Volume(const std::vector<Vertex>& t) {
  // Each triangle forms a tetrahedron with the origin, and its triple product is six times that
  // tetrahedron's signed volume. Over a closed surface the parts outside the solid cancel, so the
  // position of the origin does not matter.
  double v = 0.0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    v += glm::dot(glm::dvec3(t[i].position), glm::cross(glm::dvec3(t[i + 1].position), glm::dvec3(t[i + 2].position)));
  }
  return v / 6.0;
}

/// Every directed edge is matched by the reverse edge of another triangle: a closed surface.
bool Closed(const std::vector<Vertex>& t) {
  using Key = std::tuple<float, float, float, float, float, float>;
  // An edge adds one to its own direction and takes one from the reverse. The neighbour across it
  // does the opposite, so a closed surface ends with zeros. Positions are compared exactly:
  // corners that differ by rounding count as a gap.
  std::map<Key, int> edges;
  auto key = [](const glm::vec3& a, const glm::vec3& b) { return Key{a.x, a.y, a.z, b.x, b.y, b.z}; };
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      const glm::vec3 a = t[i + k].position, b = t[i + (k + 1) % 3].position;
      ++edges[key(a, b)];
      --edges[key(b, a)];
    }
  }
  for (const auto& [e, n] : edges) {
    if (n != 0) return false;
  }
  return true;
}

TEST(Geometry, ShapesAreClosedLowPolyAndWoundOutwards) {
  using platform::gles3::Detail;
  struct Case {
    Shape shape;
    Detail detail;
    const char* name;
    double volume;  // of the shape in its unit box
    double tolerance;
    std::size_t maxTriangles;
  };
  const double pi = 3.14159265358979;
  // The area is 1.5 * sqrt(3) * r * r, about 0.65 for r = 0.5. At height 1 that is also the
  // prism's volume, and a cone has a third of it.
  const double hexagon = 1.5 * std::sqrt(3.0) * 0.25;  // six facets round a radius of 0.5
  // The corners lie on a sphere of radius 0.5, which fixes the edge at about 0.526 and the volume
  // at about 0.317.
  const double icosahedronEdge = 0.5 / std::sin(2.0 * pi / 5.0);
  const double icosahedron = 5.0 / 12.0 * (3.0 + std::sqrt(5.0)) * std::pow(icosahedronEdge, 3.0);
  for (const Case& c : std::vector<Case>{
           {Shape::Box, Detail::kFull, "box", 1.0, 1e-6, 12},
           {Shape::RoundedBox, Detail::kFull, "roundedBox", 0.97, 0.03, 48},
           {Shape::Cylinder, Detail::kFull, "cylinder", pi * 0.25, 0.05, 48},
           {Shape::Cone, Detail::kFull, "cone", pi * 0.25 / 3.0, 0.02, 24},
           {Shape::Sphere, Detail::kFull, "sphere", pi / 6.0, 0.07, 80},  // inscribed: a little under the ball
           {Shape::Plane, Detail::kFull, "plane", 0.0, 1e-9, 4},
           {Shape::Wedge, Detail::kFull, "wedge", 0.5, 1e-6, 8},
           {Shape::Box, Detail::kCoarse, "coarse box", 1.0, 1e-6, 12},
           {Shape::RoundedBox, Detail::kCoarse, "coarse roundedBox: the box", 1.0, 1e-6, 12},
           {Shape::Cylinder, Detail::kCoarse, "coarse cylinder", hexagon, 1e-5, 24},
           {Shape::Cone, Detail::kCoarse, "coarse cone", hexagon / 3.0, 1e-5, 12},
           {Shape::Sphere, Detail::kCoarse, "coarse sphere: the icosahedron", icosahedron, 1e-5, 20},
           {Shape::Plane, Detail::kCoarse, "coarse plane", 0.0, 1e-9, 4},
           {Shape::Wedge, Detail::kCoarse, "coarse wedge", 0.5, 1e-6, 8},
       }) {
    const std::vector<Vertex>& t = platform::gles3::ShapeTriangles(c.shape, c.detail);
    ASSERT_EQ(t.size() % 3, 0u) << c.name;
    EXPECT_LE(t.size() / 3, c.maxTriangles) << c.name;
    if (c.detail == Detail::kCoarse) {
      const std::size_t full = platform::gles3::ShapeTriangles(c.shape).size();
      // Works both ways: a sphere must drop from 80 triangles to 20, while a box, having no coarse
      // form, must not get smaller.
      EXPECT_EQ(t.size() < full, platform::gles3::HasCoarseForm(c.shape)) << c.name << ": fewer triangles when it has a coarse form";
    }
    EXPECT_TRUE(Closed(t)) << c.name;
    EXPECT_NEAR(Volume(t), c.volume, c.tolerance) << c.name;
    for (std::size_t i = 0; i < t.size(); i += 3) {
      const glm::vec3 n = glm::cross(t[i + 1].position - t[i].position, t[i + 2].position - t[i].position);
      EXPECT_NEAR(glm::dot(glm::normalize(n), t[i].normal), 1.0f, 1e-4f) << c.name << ": face normals follow the winding";
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t[i + k].normal, t[i].normal) << c.name << ": flat";
        // Measures how far a corner sticks out past 0.5 on each axis; anything inside counts as 0.
        EXPECT_LE(glm::length(glm::max(glm::abs(t[i + k].position) - 0.5f, glm::vec3(0.0f))), 1e-5f)
            << c.name << ": inside the unit box";
      }
    }
  }
  const std::vector<Vertex>& plane = platform::gles3::ShapeTriangles(Shape::Plane);
  // Volume cannot tell which way the plane faces, as its two sides cancel to 0, so the normals are
  // counted instead.
  int up = 0, down = 0;
  for (std::size_t i = 0; i < plane.size(); i += 3) (plane[i].normal.y > 0 ? up : down)++;
  EXPECT_EQ(up, 2) << "the plane faces up and down";
  EXPECT_EQ(down, 2);
}

// The scale multiplies the volume: the box gives 1 * 2 * 3 = 6 and the wedge 0.5 * 8 = 4, turned
// or not. One negative axis would make the volume negative unless the winding is reversed too. Two
// negative axes amount to a rotation and need no reversal.
TEST(Geometry, PartsArePlacedAndMirroredPartsStayOutward) {
  struct Case {
    engine::MeshPart part;
    double volume;
    glm::vec3 center;
    const char* what;
  };
  engine::MeshPart moved{Shape::Box, {2, 0, 0}, {0, 0, 0}, {1, 2, 3}};
  engine::MeshPart turned{Shape::Wedge, {0, 1, 0}, {0, 90, 0}, {2, 2, 2}};
  engine::MeshPart mirrored{Shape::Cone, {0, 0, 0}, {0, 0, 0}, {-1, 1, 1}};
  engine::MeshPart flat{Shape::Box, {0, 0, 0}, {0, 0, 0}, {1, -1, -1}};
  for (const Case& c : std::vector<Case>{{moved, 6.0, {2, 0, 0}, "moved and scaled"},
                                         {turned, 4.0, {0, 1, 0}, "turned"},
                                         {mirrored, Volume(platform::gles3::ShapeTriangles(Shape::Cone)), {0, 0, 0}, "mirrored"},
                                         {flat, 1.0, {0, 0, 0}, "mirrored twice"}}) {
    std::vector<Vertex> out;
    platform::gles3::AppendPart(c.part, out);
    EXPECT_NEAR(Volume(out), c.volume, 1e-4) << c.what;
    platform::gles3::Bounds b;
    for (const Vertex& v : out) b.Add(v.position);
    if (c.part.shape == Shape::Box) {
      EXPECT_LT(glm::length(b.Center() - c.center), 1e-5f) << c.what;
    }
  }
}

TEST(MeshBank, BakesEachMeshOnceWithSharedCorners) {
  platform::gles3::MeshBank bank;
  auto house = std::make_shared<engine::Mesh>();
  house->name = "House";
  house->submeshes = {{{Shape::Box, {0, 0.5f, 0}, {0, 0, 0}, {1, 1, 1}}},
                      {{Shape::Wedge, {0, 1.5f, 0}, {0, 0, 0}, {1, 1, 1}}, {Shape::Box, {2, 0, 0}, {0, 0, 0}, {1, 1, 1}}}};
  const engine::MeshRef ref = house;
  const platform::gles3::BakedMesh& baked = bank.Get(ref);
  // Reading the flag also clears it, which is why the repeated request further down must find it
  // false.
  EXPECT_TRUE(bank.TakeChanged());
  EXPECT_EQ(baked.submeshCount, 2);
  const auto& subs = bank.Submeshes();
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0].first, baked.all.first);
  EXPECT_EQ(subs[0].count, 36) << "a box: 12 triangles";
  EXPECT_EQ(subs[1].first, subs[0].first + subs[0].count) << "submeshes follow each other";
  EXPECT_EQ(subs[1].count, (8 + 12) * 3);
  EXPECT_EQ(baked.all.count, subs[0].count + subs[1].count);
  // A box's 36 indices share 8 positions and a wedge has 6. The top of the first box and the
  // bottom of the wedge meet at y = 1, but they belong to different submeshes, so those corners
  // are stored twice.
  EXPECT_EQ(bank.Positions().size(), 8u + 6u + 8u) << "each corner stored once per submesh";
  // From x -0.5 (the first box) to 2.5 (the last), y -0.5 (the last box) to 2 (the wedge).
  EXPECT_NEAR(baked.center.x, 1.0f, 1e-5f);
  // The extent is half the size: from -0.5 to 2 is 2.5, so 1.25.
  EXPECT_NEAR(baked.extent.y, 1.25f, 1e-5f);

  const platform::gles3::BakedMesh& again = bank.Get(ref);
  EXPECT_EQ(&again, &baked);
  EXPECT_FALSE(bank.TakeChanged()) << "baked once";
  bank.Get(engine::Mesh::Primitive(Shape::Sphere));
  EXPECT_TRUE(bank.TakeChanged());
  // Details are counted, not meshes: the house has no round part and adds one, the sphere adds
  // two.
  EXPECT_EQ(bank.MeshCount(), 3) << "the house, and the sphere in full and coarse";
}

TEST(MeshBank, MeshesWithRoundPartsAreBakedCoarseToo) {
  platform::gles3::MeshBank bank;
  auto lamp = std::make_shared<engine::Mesh>();
  lamp->submeshes = {{{Shape::Cylinder, {0, 1, 0}, {0, 0, 0}, {0.1f, 2, 0.1f}}},
                     {{Shape::Sphere, {0, 2, 0}, {0, 0, 0}, {0.4f, 0.4f, 0.4f}}, {Shape::Box, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}}};
  const platform::gles3::BakedMesh& baked = bank.Get(lamp);
  // The error is that of the worst part, not a sum. The sphere's radius is 0.4 / 2 = 0.2, and a
  // fifth of that is 0.04.
  EXPECT_FLOAT_EQ(baked.coarseError, 0.2f * 0.2f) << "the sphere's fifth of its radius; the thin cylinder less";
  const platform::gles3::BakedDetail full = baked.Full(), coarse = baked.coarse;
  EXPECT_NE(coarse.index, full.index);
  EXPECT_EQ(bank.MeshCount(), 2) << "two details";
  const auto& subs = bank.Submeshes();
  // Two submeshes in full and the same two in coarse form, the coarse ones found through their own
  // firstSubmesh.
  ASSERT_EQ(subs.size(), 4u);
  EXPECT_EQ(subs[static_cast<std::size_t>(coarse.firstSubmesh)].count, 24 * 3) << "the cylinder, six facets";
  EXPECT_EQ(subs[static_cast<std::size_t>(coarse.firstSubmesh) + 1].count, (20 + 12) * 3) << "the icosahedron and the box";
  EXPECT_EQ(coarse.all.count, (24 + 20 + 12) * 3);
  EXPECT_EQ(full.all.count, (48 + 80 + 12) * 3);

  auto boxes = std::make_shared<engine::Mesh>();
  boxes->submeshes = {{{Shape::Box, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {Shape::Wedge, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}}}};
  const platform::gles3::BakedMesh& square = bank.Get(boxes);
  EXPECT_EQ(square.coarseError, 0.0f);
  // The coarse entry repeats the full one, so code choosing a detail can use it without asking
  // whether a coarse form exists.
  EXPECT_EQ(square.coarse.index, square.index) << "no round part: one detail";
  EXPECT_EQ(bank.MeshCount(), 3);
}

// A bank that knew meshes by address alone would return the box's 36 indices for the sphere,
// instead of 240.
TEST(MeshBank, ANewMeshAtAFreedAddressIsBakedAfresh) {
  platform::gles3::MeshBank bank;
  // Both meshes live in the same storage, one after the other.
  alignas(engine::Mesh) static unsigned char storage[sizeof(engine::Mesh)];
  auto make = [](Shape shape) {
    auto* m = new (storage) engine::Mesh();
    m->submeshes = {{{shape, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}}};
    // The storage is static, so the deleter runs the destructor and frees no memory.
    return std::shared_ptr<engine::Mesh>(m, [](engine::Mesh* p) { p->~Mesh(); });
  };
  auto first = make(Shape::Box);
  EXPECT_EQ(bank.Submeshes()[bank.Get(first).firstSubmesh].count, 36);
  // Must end the first mesh before the next is built in the same bytes. That works only if the
  // bank holds no owning reference to it.
  first.reset();
  auto second = make(Shape::Sphere);
  EXPECT_EQ(bank.Submeshes()[bank.Get(second).firstSubmesh].count, 80 * 3);
}

}  // namespace
