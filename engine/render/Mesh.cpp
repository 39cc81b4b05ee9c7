/*
 * Maps shapes to names and back through one table, and hands out one shared mesh per shape, built
 * under a lock on first request.
 */
#include "engine/render/Mesh.h"

#include <array>
#include <mutex>
#include <utility>

namespace engine {

namespace {
constexpr std::array<std::pair<Shape, std::string_view>, 7> kShapes{{
    {Shape::Box, "box"},
    {Shape::RoundedBox, "roundedBox"},
    {Shape::Cylinder, "cylinder"},
    {Shape::Cone, "cone"},
    {Shape::Sphere, "sphere"},
    {Shape::Plane, "plane"},
    {Shape::Wedge, "wedge"},
}};
}  // namespace

std::string_view ShapeName(Shape shape) {
  for (const auto& [s, name] : kShapes) {
    if (s == shape) return name;
  }
  return "box";
}

// `shape` is written only on a match, so on false the caller's value is unchanged.
bool ShapeFromName(std::string_view name, Shape& shape) {
  for (const auto& [s, n] : kShapes) {
    if (n == name) {
      shape = s;
      return true;
    }
  }
  return false;
}

std::shared_ptr<const Mesh> Mesh::Primitive(Shape shape) {
  // Shared by every scene of the process, which may load on several threads.
  static std::mutex mutex;
  static std::array<std::shared_ptr<const Mesh>, kShapes.size()> cache;
  const std::lock_guard lock(mutex);
  // The enum value is the index, so the values must run from 0 without gaps and stay below the
  // table's size: Wedge is 6, the last of 7 slots.
  auto& slot = cache[static_cast<std::size_t>(shape)];
  if (!slot) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::string(ShapeName(shape));
    mesh->submeshes.push_back({MeshPart{shape, glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(1.0f)}});
    slot = std::move(mesh);
  }
  return slot;
}

}  // namespace engine
