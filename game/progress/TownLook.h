#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/render/Atmosphere.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/FieldTable.h"

namespace game {

/// One look of the town (a season): new colours for some of the library's materials, and
/// optionally the light and air of the frame. A look that names nothing is the town as drawn.
class TownLook : public engine::Component {
 public:
  std::string lookName;
  /// The materials this look recolours, each with its colour in `colors` (same order).
  std::vector<engine::MaterialRef> materials;
  std::vector<glm::vec4> colors;
  /// Whether the look sets the atmosphere below; without it the renderer keeps its own.
  bool hasAtmosphere = false;
  glm::vec3 toSun{-0.45f, 0.80f, -0.40f};
  glm::vec4 sunColor{1.0f};
  glm::vec4 skyAmbient{1.0f};
  glm::vec4 groundAmbient{1.0f};
  glm::vec4 skyTop{1.0f};
  glm::vec4 skyHorizon{1.0f};
  glm::vec4 skyBottom{1.0f};
  glm::vec4 fogColor{1.0f};
  float fogStart = 45.0f;
  float fogEnd = 140.0f;
  float fogStrength = 0.6f;

  static void Describe(engine::FieldTable<TownLook>& t);

  /// The atmosphere the look asks for.
  engine::Atmosphere GetAtmosphere() const;
  /// Recolours the materials (shared: every renderer naming one changes) and sets the scene's
  /// atmosphere when the look has one.
  void Apply(engine::Scene& scene) const;
};

/// Chooses the town's look by its number: town n wears look (n - 1) mod the number of looks, so
/// the first town is the first look and the looks come round again. It applies it in its creation
/// hook, before anything copies a material; it must come after the game's save manager, which
/// reads the town's number.
class TownLooks : public engine::Component {
 public:
  std::vector<TownLook*> looks;

  static void Describe(engine::FieldTable<TownLooks>& t);

  /// The look of town `town` among `count`.
  static std::size_t LookIndex(std::int32_t town, std::size_t count);
  /// The look applied, or null with no looks.
  const TownLook* Applied() const { return _applied; }

 protected:
  void Awake() override;

 private:
  const TownLook* _applied = nullptr;
};

}  // namespace game
