#pragma once

#include <memory>
#include <string>

#include <glm/vec4.hpp>

namespace engine {

/// How a surface looks: a colour and a few parameters. Materials are shared by the renderers
/// that name them; `Copy` makes an independent one (changing it changes no other renderer).
struct Material {
  std::string name;
  glm::vec4 color{1.0f};
  /// Light the surface gives off by itself, 0 to 1 (signs, windows at dusk).
  float emission = 0.0f;
  /// 0 matte to 1 glossy.
  float shininess = 0.1f;

  std::shared_ptr<Material> Copy() const { return std::make_shared<Material>(*this); }
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace engine
