/*
 * Paints signed distance shapes into a float image in memory. Both Fill overloads lead to Cover,
 * which limits the work to the shape's bounds, settles whole blocks with one distance where it
 * can, and elsewhere turns the distance at each pixel centre into coverage. Shapes and paints are
 * asked in units, while loops and blending run in pixels. Colours arrive straight and are stored
 * premultiplied.
 */
#include "platform/gles3/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace platform::gles3 {

Raster::Raster(int width, int height) : Raster(width, height, 1.0f) {}

// A scale that is zero, negative or NaN becomes 1. The pixel sizes are computed from members
// initialised before them, so the declaration order in the class matters. At scale 2.5, 24 units
// become 60 pixels.
Raster::Raster(int width, int height, float scale)
    : _unitWidth(std::max(width, 1)),
      _unitHeight(std::max(height, 1)),
      _scale(scale > 0.0f ? scale : 1.0f),
      _width(std::max(1, static_cast<int>(std::lround(static_cast<float>(_unitWidth) * _scale)))),
      _height(std::max(1, static_cast<int>(std::lround(static_cast<float>(_unitHeight) * _scale)))),
      _pixels(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), glm::vec4(0.0f)) {}

void Raster::Fill(const Shape& shape, glm::vec4 color, float feather) { Cover(shape, feather, &color, nullptr); }

void Raster::Fill(const Shape& shape, const Paint& paint, float feather) { Cover(shape, feather, nullptr, &paint); }

void Raster::Cover(const Shape& shape, float feather, const glm::vec4* color, const Paint* paint) {
  // Distances and the ramp are in pixels; shapes and paints take units.
  const float s = _scale;
  // Feather is scaled along with the shape, and the lower limit keeps the division by ramp finite
  // when feather is 0.
  const float ramp = std::max(feather * s, 1e-3f);
  const float reach = ramp * 0.5f + 1.0f;
  const int x0 = std::max(0, static_cast<int>(std::floor(shape.min.x * s - reach)));
  const int y0 = std::max(0, static_cast<int>(std::floor(shape.min.y * s - reach)));
  const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(shape.max.x * s + reach)));
  const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(shape.max.y * s + reach)));
  // At scale 2, pixel point (9, 5) is looked up at (4.5, 2.5), and a distance of 1.5 units comes
  // back as 3 pixels.
  auto distance = [&](glm::vec2 pixel) { return s == 1.0f ? shape(pixel) : shape(pixel / s) * s; };
  auto blend = [&](int x, int y, float coverage) {
    const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    const glm::vec4 c = color != nullptr ? *color : (*paint)(s == 1.0f ? p : p / s);
    const float a = std::clamp(c.w, 0.0f, 1.0f) * coverage;
    if (a <= 0.0f) return;
    glm::vec4& dst = _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
    // Source-over with premultiplied values: white at a = 0.5 over opaque black gives 0.5 in each
    // colour and alpha 1.
    dst = glm::vec4(glm::clamp(glm::vec3(c), 0.0f, 1.0f) * a, a) + dst * (1.0f - a);
  };
  // Blocks whose centre lies well inside or outside the shape are decided by one distance:
  // a distance changes by at most the distance moved (a little more for the approximate
  // ellipse, hence the margin), so no pixel of the block can be on the edge.
  constexpr int kBlock = 8;
  // With a ramp of 1 this is about 9.5 pixels, while the farthest pixel centre of a full block is
  // about 4.95 from the block's centre.
  const float margin = 1.5f * static_cast<float>(kBlock) * 0.7072f + ramp;
  for (int by = y0; by <= y1; by += kBlock) {
    for (int bx = x0; bx <= x1; bx += kBlock) {
      const int ex = std::min(bx + kBlock - 1, x1);
      const int ey = std::min(by + kBlock - 1, y1);
      const glm::vec2 centre((static_cast<float>(bx) + static_cast<float>(ex) + 1.0f) * 0.5f,
                             (static_cast<float>(by) + static_cast<float>(ey) + 1.0f) * 0.5f);
      const float d = distance(centre);
      if (d > margin) continue;
      const bool inside = d < -margin;
      for (int y = by; y <= ey; ++y) {
        for (int x = bx; x <= ex; ++x) {
          if (inside) {
            blend(x, y, 1.0f);
            continue;
          }
          const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
          // The ramp is centred on the outline: with ramp 1, a distance of 0 gives 0.5, -0.25
          // gives 0.75, and 0.5 or more gives nothing.
          const float coverage = std::clamp(0.5f - distance(p) / ramp, 0.0f, 1.0f);
          if (coverage > 0.0f) blend(x, y, coverage);
        }
      }
    }
  }
}

glm::vec4 Raster::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return glm::vec4(0.0f);
  return _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
}

Paint Raster::VerticalGradient(float y0, glm::vec4 bottom, float y1, glm::vec4 top) {
  return [=](glm::vec2 p) {
    // Equal ends would divide by zero, so they give the bottom colour everywhere.
    const float t = y1 != y0 ? std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
    return bottom + (top - bottom) * t;
  };
}

glm::vec4 Hex(const char* text) {
  const std::size_t n = text != nullptr ? std::strlen(text) : 0;
  if ((n != 7 && n != 9) || text[0] != '#') return {1.0f, 0.0f, 1.0f, 1.0f};
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Runs three times for 7 characters and four times for 9, so alpha stays 1 unless given.
  // "#FF8000" reads as 1, 128/255, 0, 1.
  for (std::size_t i = 0; i * 2 + 1 < n; ++i) {
    const int hi = digit(text[1 + i * 2]);
    const int lo = digit(text[2 + i * 2]);
    if (hi < 0 || lo < 0) return {1.0f, 0.0f, 1.0f, 1.0f};
    v[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return {v[0], v[1], v[2], v[3]};
}

}  // namespace platform::gles3
