#include "platform/gles3/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::gles3 {

Raster::Raster(int width, int height)
    : _width(std::max(width, 1)),
      _height(std::max(height, 1)),
      _pixels(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), glm::vec4(0.0f)) {}

void Raster::Fill(const Shape& shape, glm::vec4 color, float feather) {
  Fill(shape, [color](glm::vec2) { return color; }, feather);
}

void Raster::Fill(const Shape& shape, const Paint& paint, float feather) {
  const float ramp = std::max(feather, 1e-3f);
  const float reach = ramp * 0.5f + 1.0f;
  const int x0 = std::max(0, static_cast<int>(std::floor(shape.min.x - reach)));
  const int y0 = std::max(0, static_cast<int>(std::floor(shape.min.y - reach)));
  const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(shape.max.x + reach)));
  const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(shape.max.y + reach)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const float coverage = std::clamp(0.5f - shape(p) / ramp, 0.0f, 1.0f);
      if (coverage <= 0.0f) continue;
      const glm::vec4 c = paint(p);
      const float a = std::clamp(c.a, 0.0f, 1.0f) * coverage;
      if (a <= 0.0f) continue;
      glm::vec4& dst = _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
      const glm::vec4 src(glm::clamp(glm::vec3(c), 0.0f, 1.0f) * a, a);
      dst = src + dst * (1.0f - a);
    }
  }
}

glm::vec4 Raster::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return glm::vec4(0.0f);
  return _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)];
}

Paint Raster::VerticalGradient(float y0, glm::vec4 bottom, float y1, glm::vec4 top) {
  return [=](glm::vec2 p) {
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
  for (std::size_t i = 0; i * 2 + 1 < n; ++i) {
    const int hi = digit(text[1 + i * 2]);
    const int lo = digit(text[2 + i * 2]);
    if (hi < 0 || lo < 0) return {1.0f, 0.0f, 1.0f, 1.0f};
    v[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return {v[0], v[1], v[2], v[3]};
}

}  // namespace platform::gles3
