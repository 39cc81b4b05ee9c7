#pragma once

#include <functional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/gles3/Shape.h"

namespace platform::gles3 {

/// A colour at a point of a picture: straight (not premultiplied) RGBA, 0 to 1.
using Paint = std::function<glm::vec4(glm::vec2)>;

/// A small picture painted on the CPU: premultiplied RGBA floats, x right and y up, pixel
/// (x, y) centred at (x + 0.5, y + 0.5). Shapes are composited over what is there, their edges
/// anti-aliased from the signed distance at each pixel centre.
class Raster {
 public:
  Raster(int width, int height);
  /// A picture of `width` × `height` units painted at `scale` pixels per unit (app icons draw
  /// the sprites' recipes larger than their atlas size). Paint coordinates stay in units.
  Raster(int width, int height, float scale);

  /// The size in paint units (pixels at scale 1).
  int Width() const { return _unitWidth; }
  int Height() const { return _unitHeight; }
  int PixelWidth() const { return _width; }
  int PixelHeight() const { return _height; }

  /// Paints `shape` in a straight-alpha colour. `feather` is the width in pixels of the edge's
  /// ramp (1 is a crisp anti-aliased edge; more gives a soft one, for shadows and glows).
  void Fill(const Shape& shape, glm::vec4 color, float feather = 1.0f);
  void Fill(const Shape& shape, const Paint& paint, float feather = 1.0f);

  /// A premultiplied pixel (in pixels, not units); outside the picture, transparent.
  glm::vec4 At(int x, int y) const;
  const std::vector<glm::vec4>& Pixels() const { return _pixels; }

  /// From `bottom` (at y0) to `top` (at y1), clamped beyond.
  static Paint VerticalGradient(float y0, glm::vec4 bottom, float y1, glm::vec4 top);

 private:
  /// One of `color` and `paint` is set.
  void Cover(const Shape& shape, float feather, const glm::vec4* color, const Paint* paint);

  int _unitWidth;
  int _unitHeight;
  float _scale = 1.0f;
  int _width;
  int _height;
  std::vector<glm::vec4> _pixels;
};

/// "#RRGGBB" or "#RRGGBBAA" as a straight-alpha colour (malformed text reads as magenta).
glm::vec4 Hex(const char* text);

}  // namespace platform::gles3
