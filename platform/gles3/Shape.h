#pragma once

#include <functional>
#include <vector>

#include <glm/vec2.hpp>

namespace platform::gles3 {

/// A 2D shape for the sprite painter, as a signed distance: pixels from the point to the
/// shape's edge, negative inside. Exact for the primitives; combinations keep the distance
/// exact outside near the edge, which is all anti-aliasing needs.
///
/// Coordinates are pixels of the sprite being painted, y up, pixel centres at half pixels.
struct Shape {
  std::function<float(glm::vec2)> distance;
  /// The inside lies within [min, max]; painting looks only there (plus the edge's fringe).
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};

  float operator()(glm::vec2 p) const { return distance(p); }

  static Shape Circle(glm::vec2 centre, float radius);
  /// An axis-aligned ellipse (distance approximate away from a circle, good at the edge).
  static Shape Ellipse(glm::vec2 centre, glm::vec2 radii);
  /// An axis-aligned box from `min` to `max` with corners rounded by `radius`.
  static Shape Box(glm::vec2 min, glm::vec2 max, float radius = 0.0f);
  /// A line from `a` to `b` thickened by `radius` (round ends).
  static Shape Capsule(glm::vec2 a, glm::vec2 b, float radius);
  /// A simple polygon (either winding).
  static Shape Polygon(std::vector<glm::vec2> points);
  /// A stroke of `thickness` along a circle of `radius`, from `startDegrees` turning
  /// counter-clockwise by `sweepDegrees` (negative: clockwise), with round ends.
  static Shape Arc(glm::vec2 centre, float radius, float thickness, float startDegrees, float sweepDegrees);
  /// A star of `points` points between `outerRadius` and `innerRadius`, the first point at
  /// `rotationDegrees` (90: straight up).
  static Shape Star(glm::vec2 centre, float outerRadius, float innerRadius, int points = 5,
                    float rotationDegrees = 90.0f);

  static Shape Union(Shape a, Shape b);
  /// `a` with `b` cut out of it.
  static Shape Subtract(Shape a, Shape b);
  static Shape Intersect(Shape a, Shape b);
  /// Grown by `pixels` (negative shrinks); growing rounds the corners.
  static Shape Offset(Shape a, float pixels);
  /// A band of `width` centred on the edge of `a`.
  static Shape Outline(Shape a, float width);
  /// Moved by `delta`.
  static Shape Translate(Shape a, glm::vec2 delta);
};

}  // namespace platform::gles3
