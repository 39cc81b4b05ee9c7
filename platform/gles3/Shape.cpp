/*
 * Builds 2D shapes as signed-distance functions, each paired with a box that bounds its inside.
 * Primitives capture their geometry by value, while the combining functions wrap the distance
 * functions of their operands, so a finished shape is a tree of closures that one call walks down
 * to the primitives. The box has to be updated together with the distance, because painting looks
 * only there. Star is the one primitive built on another, handing its corners to Polygon.
 */
#include "platform/gles3/Shape.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace platform::gles3 {

namespace {

constexpr float kPi = 3.14159265358979f;

float Cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

Shape Shape::Circle(glm::vec2 centre, float radius) {
  return {[centre, radius](glm::vec2 p) { return glm::length(p - centre) - radius; }, centre - radius,
          centre + radius};
}

Shape Shape::Ellipse(glm::vec2 centre, glm::vec2 radii) {
  return {[centre, radii](glm::vec2 p) {
            const glm::vec2 q = p - centre;
            const float k0 = glm::length(q / radii);
            const float k1 = glm::length(q / (radii * radii));
            // At the centre both lengths reach zero and the quotient below would be 0/0, so the
            // depth there is given directly as the smaller radius. With equal radii r the formula
            // reduces to length(q) - r, the exact circle.
            if (k1 <= 1e-6f) return -std::min(radii.x, radii.y);
            return k0 * (k0 - 1.0f) / k1;
          },
          centre - radii, centre + radii};
}

Shape Shape::Box(glm::vec2 min, glm::vec2 max, float radius) {
  const glm::vec2 centre = (min + max) * 0.5f;
  const glm::vec2 half = (max - min) * 0.5f;
  // The corner radius can't exceed half the shorter side: a box 20 by 8 asked for radius 30 gets
  // 4.
  const float r = std::clamp(radius, 0.0f, std::min(half.x, half.y));
  return {[centre, half, r](glm::vec2 p) {
            // The box is shrunk by r and its distance then reduced by r, which rounds the corners.
            // For half = 47 and r = 34 the square corner gives q = (34, 34), so the result is 48.1
            // - 34 = 14.1, outside.
            const glm::vec2 q = glm::abs(p - centre) - half + r;
            return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
          },
          min, max};
}

Shape Shape::Capsule(glm::vec2 a, glm::vec2 b, float radius) {
  return {[a, b, radius](glm::vec2 p) {
            const glm::vec2 pa = p - a;
            const glm::vec2 ba = b - a;
            const float len2 = glm::dot(ba, ba);
            // h is the nearest position along the segment, 0 at a and 1 at b; the clamp makes the
            // round ends. When a equals b the length is zero and the shape becomes a circle round
            // a.
            const float h = len2 > 0.0f ? std::clamp(glm::dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
            return glm::length(pa - ba * h) - radius;
          },
          glm::min(a, b) - radius, glm::max(a, b) + radius};
}

Shape Shape::Polygon(std::vector<glm::vec2> points) {
  // The bounds must be taken before the points are moved into the closure. With no points they
  // stay inverted, lo above hi.
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (glm::vec2 v : points) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  return {[v = std::move(points)](glm::vec2 p) {
            const std::size_t n = v.size();
            if (n < 3) return 1e30f;
            // Distances stay squared through the loop, so a single square root at the end is
            // enough.
            float d = glm::dot(p - v[0], p - v[0]);
            float s = 1.0f;
            // j trails i by one and starts at the last point, so the closing edge is included.
            for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
              const glm::vec2 e = v[j] - v[i];
              const glm::vec2 w = p - v[i];
              const float ee = glm::dot(e, e);
              // Nearest point on the edge, as in Capsule; repeated points give ee = 0 and count as
              // a single point.
              const glm::vec2 b = w - e * (ee > 0.0f ? std::clamp(glm::dot(w, e) / ee, 0.0f, 1.0f) : 0.0f);
              d = std::min(d, glm::dot(b, b));
              // Crossing count of a ray to +x, for the sign (inside: an odd count).
              const bool c1 = p.y >= v[i].y;
              // One comparison includes equality and the other doesn't, so a vertex level with p
              // is not counted for both of its edges.
              const bool c2 = p.y < v[j].y;
              const bool c3 = Cross(e, w) > 0.0f;
              if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
            }
            return s * std::sqrt(d);
          },
          lo, hi};
}

Shape Shape::Arc(glm::vec2 centre, float radius, float thickness, float startDegrees, float sweepDegrees) {
  float start = startDegrees;
  float sweep = sweepDegrees;
  // A clockwise arc is turned into the same arc run counter-clockwise: start 90 with sweep -60
  // becomes start 30 with sweep 60.
  if (sweep < 0.0f) {
    start += sweep;
    sweep = -sweep;
  }
  const float a0 = glm::radians(start);
  const float a1 = glm::radians(start + sweep);
  const glm::vec2 e0 = centre + radius * glm::vec2(std::cos(a0), std::sin(a0));
  const glm::vec2 e1 = centre + radius * glm::vec2(std::cos(a1), std::sin(a1));
  const float half = thickness * 0.5f;
  const float sweepRad = glm::radians(sweep);
  return {[=](glm::vec2 p) {
            const glm::vec2 q = p - centre;
            float rel = std::atan2(q.y, q.x) - a0;
            rel = std::fmod(rel, 2.0f * kPi);
            // fmod keeps the sign of its input, so negative angles are lifted into one full turn.
            // For start 200 degrees and a point at -150, the difference -350 becomes 10, which is
            // within the sweep.
            if (rel < 0.0f) rel += 2.0f * kPi;
            if (rel <= sweepRad) return std::fabs(glm::length(q) - radius) - half;
            // Beyond the sweep the nearest part of the stroke is one of its ends, which gives the
            // round caps.
            return std::min(glm::length(p - e0), glm::length(p - e1)) - half;
          },
          centre - (radius + half), centre + (radius + half)};
}

Shape Shape::Star(glm::vec2 centre, float outerRadius, float innerRadius, int points, float rotationDegrees) {
  std::vector<glm::vec2> v;
  // Fewer than two points would leave Polygon with under three corners and nothing inside.
  const int n = std::max(points, 2);
  for (int i = 0; i < n * 2; ++i) {
    const float a = glm::radians(rotationDegrees) + static_cast<float>(i) * kPi / static_cast<float>(n);
    const float r = i % 2 == 0 ? outerRadius : innerRadius;
    v.push_back(centre + r * glm::vec2(std::cos(a), std::sin(a)));
  }
  return Polygon(std::move(v));
}

Shape Shape::Union(Shape a, Shape b) {
  const glm::vec2 lo = glm::min(a.min, b.min);
  const glm::vec2 hi = glm::max(a.max, b.max);
  return {[a = std::move(a.distance), b = std::move(b.distance)](glm::vec2 p) { return std::min(a(p), b(p)); }, lo,
          hi};
}

Shape Shape::Subtract(Shape a, Shape b) {
  const glm::vec2 lo = a.min;
  const glm::vec2 hi = a.max;
  // Negating b swaps its inside and outside; cutting can't enlarge a, so the box of a still holds.
  return {[a = std::move(a.distance), b = std::move(b.distance)](glm::vec2 p) { return std::max(a(p), -b(p)); }, lo,
          hi};
}

Shape Shape::Intersect(Shape a, Shape b) {
  // Only the overlap of the boxes can hold the inside; for disjoint boxes lo ends up above hi.
  const glm::vec2 lo = glm::max(a.min, b.min);
  const glm::vec2 hi = glm::min(a.max, b.max);
  return {[a = std::move(a.distance), b = std::move(b.distance)](glm::vec2 p) { return std::max(a(p), b(p)); }, lo,
          hi};
}

Shape Shape::Offset(Shape a, float pixels) {
  const glm::vec2 lo = a.min - pixels;
  const glm::vec2 hi = a.max + pixels;
  return {[a = std::move(a.distance), pixels](glm::vec2 p) { return a(p) - pixels; }, lo, hi};
}

Shape Shape::Outline(Shape a, float width) {
  const float half = width * 0.5f;
  const glm::vec2 lo = a.min - half;
  const glm::vec2 hi = a.max + half;
  return {[a = std::move(a.distance), half](glm::vec2 p) { return std::fabs(a(p)) - half; }, lo, hi};
}

Shape Shape::Translate(Shape a, glm::vec2 delta) {
  const glm::vec2 lo = a.min + delta;
  const glm::vec2 hi = a.max + delta;
  return {[a = std::move(a.distance), delta](glm::vec2 p) { return a(p - delta); }, lo, hi};
}

}  // namespace platform::gles3
