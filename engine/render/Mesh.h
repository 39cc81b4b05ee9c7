#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {

/// The procedural shapes meshes are built from, each centred on the origin in a unit box.
enum class Shape { Box, RoundedBox, Cylinder, Cone, Sphere, Plane, Wedge };

/// One shape placed inside a mesh.
struct MeshPart {
  Shape shape = Shape::Box;
  glm::vec3 position{0.0f};
  /// Euler degrees.
  glm::vec3 rotation{0.0f};
  glm::vec3 scale{1.0f};
};

/// A low-poly model described by its parts; the renderer builds the triangles. Each submesh is
/// drawn with the renderer's material of the same slot.
struct Mesh {
  std::string name;
  std::vector<std::vector<MeshPart>> submeshes;

  /// A mesh of one part of `shape`, named after it ("box", "roundedBox", "cylinder", "cone",
  /// "sphere", "plane", "wedge").
  static std::shared_ptr<const Mesh> Primitive(Shape shape);
};

using MeshRef = std::shared_ptr<const Mesh>;

std::string_view ShapeName(Shape shape);
/// The shape of a primitive's name, or false.
bool ShapeFromName(std::string_view name, Shape& shape);

}  // namespace engine
