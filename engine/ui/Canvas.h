#pragma once

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class RectTransform;

/// The root of an interface drawn over the screen. Its rectangle is the screen measured in
/// canvas units: the screen size divided by a scale factor that fits the reference resolution,
/// matched between width (0) and height (1) on a logarithmic scale. Canvas units times the scale
/// factor are pixels; every element's world position is its screen position in pixels.
///
/// The canvas is also the raycaster of its elements: hit-testable graphics under a point, in the
/// reverse of drawing order (depth first in sibling order), so the top-most comes first.
class Canvas : public Component, public Raycaster {
 public:
  glm::vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.5f;
  /// Canvases with a higher order draw above and are hit first.
  int sortingOrder = 0;

  static void Describe(FieldTable<Canvas>& t);

  /// Pixels per canvas unit for the current screen.
  float ScaleFactor() const;
  /// The canvas rectangle's size in canvas units.
  glm::vec2 Size() const;
  RectTransform& Rect() const;
  /// Places the canvas over the screen again and lays out every element.
  void Refresh();

  void Raycast(glm::vec2 screenPoint, std::vector<HitResult>& out) override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  float _appliedWidth = -1.0f;
  float _appliedHeight = -1.0f;
};

}  // namespace engine
