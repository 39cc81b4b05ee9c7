/*
 * Turns a rectangle and a sprite's atlas coordinates into geometry: quads for plain and nine-slice
 * sprites, a triangle fan for radial fills. The functions share no state and don't call one
 * another, so a caller wanting the sprite's proportions kept applies PreserveAspect to the
 * rectangle first. A rectangle without area yields no geometry, or is left as it was.
 */
#include "platform/gles3/SpriteGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/gles3/SpriteAtlas.h"

namespace platform::gles3 {

std::vector<SpriteQuad> SliceSprite(const SpriteFrame& frame, glm::vec2 rectMin, glm::vec2 rectSize) {
  std::vector<SpriteQuad> quads;
  if (!(rectSize.x > 0.0f) || !(rectSize.y > 0.0f)) return quads;
  const glm::vec2 rectMax = rectMin + rectSize;
  if (!frame.Sliced()) {
    quads.push_back({rectMin, rectMax, frame.uvMin, frame.uvMax});
    return quads;
  }
  // Border sizes in local units (left, bottom, right, top), shrunk together to fit.
  glm::vec4 b = frame.border / frame.pixelsPerUnit;
  // One factor serves both axes, so corners keep their proportions. With borders of 24 units left
  // and right in a rectangle 36 wide, k is 36 / 48 = 0.75 and each border becomes 18.
  float k = 1.0f;
  if (b.x + b.z > rectSize.x) k = std::min(k, rectSize.x / (b.x + b.z));
  if (b.y + b.w > rectSize.y) k = std::min(k, rectSize.y / (b.y + b.w));
  b *= k;
  const glm::vec2 px(frame.pixels);
  const glm::vec2 du = frame.uvMax - frame.uvMin;
  const float xs[4] = {rectMin.x, rectMin.x + b.x, rectMax.x - b.z, rectMax.x};
  const float ys[4] = {rectMin.y, rectMin.y + b.y, rectMax.y - b.w, rectMax.y};
  // The texture cuts use the unshrunk border in sprite pixels, so a shrunken corner still shows
  // its whole artwork.
  const float us[4] = {frame.uvMin.x, frame.uvMin.x + frame.border.x / px.x * du.x,
                       frame.uvMax.x - frame.border.z / px.x * du.x, frame.uvMax.x};
  const float vs[4] = {frame.uvMin.y, frame.uvMin.y + frame.border.y / px.y * du.y,
                       frame.uvMax.y - frame.border.w / px.y * du.y, frame.uvMax.y};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Drops cells without area: those of a zero border, and the middle ones where shrunk borders
      // meet.
      if (xs[col + 1] - xs[col] <= 0.0f || ys[row + 1] - ys[row] <= 0.0f) continue;
      quads.push_back({{xs[col], ys[row]}, {xs[col + 1], ys[row + 1]}, {us[col], vs[row]}, {us[col + 1], vs[row + 1]}});
    }
  }
  return quads;
}

void PreserveAspect(glm::vec2& rectMin, glm::vec2& rectSize, glm::vec2 pivot, float aspect) {
  if (!(aspect > 0.0f) || !(rectSize.x > 0.0f) || !(rectSize.y > 0.0f)) return;
  const float rectAspect = rectSize.x / rectSize.y;
  if (rectAspect > aspect) {
    const float width = rectSize.y * aspect;
    // A 200 by 100 rectangle with aspect 1 becomes 100 wide: pivot 0.5 moves its left edge by 50,
    // pivot 0 leaves it.
    rectMin.x += (rectSize.x - width) * pivot.x;
    rectSize.x = width;
  } else {
    const float height = rectSize.x / aspect;
    rectMin.y += (rectSize.y - height) * pivot.y;
    rectSize.y = height;
  }
}

std::vector<SpriteTriangle> RadialFill(glm::vec2 rectMin, glm::vec2 rectSize, glm::vec2 uvMin, glm::vec2 uvMax,
                                       float amount) {
  std::vector<SpriteTriangle> out;
  const float fill = std::clamp(amount, 0.0f, 1.0f);
  if (fill <= 0.0f || !(rectSize.x > 0.0f) || !(rectSize.y > 0.0f)) return out;
  constexpr float kTurn = 6.28318530718f;
  // On the unit square, clockwise from twelve o'clock: the angle of each corner.
  const glm::vec2 corners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  const float cornerAngles[4] = {kTurn * 0.125f, kTurn * 0.375f, kTurn * 0.625f, kTurn * 0.875f};
  const float end = fill * kTurn;
  auto onEdge = [](float angle) {
    const glm::vec2 dir(std::sin(angle), std::cos(angle));
    // Stretches the direction until its larger component is 0.5, which puts the point on the
    // square's edge rather than on a circle.
    const float t = 0.5f / std::max(std::fabs(dir.x), std::fabs(dir.y));
    return glm::vec2(0.5f) + dir * t;
  };
  std::vector<glm::vec2> rim = {{0.5f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    // Half a fill ends at 180 degrees, past the corners at 45 and 135, so the rim is top, two
    // corners, bottom: three triangles. The strict test keeps a corner lying exactly at the end
    // from entering twice.
    if (cornerAngles[i] < end) rim.push_back(corners[i]);
  }
  rim.push_back(fill >= 1.0f ? glm::vec2(0.5f, 1.0f) : onEdge(end));
  auto toRect = [&](glm::vec2 unit) { return rectMin + unit * rectSize; };
  auto toUv = [&](glm::vec2 unit) { return uvMin + unit * (uvMax - uvMin); };
  const glm::vec2 centre(0.5f);
  for (std::size_t i = 0; i + 1 < rim.size(); ++i) {
    SpriteTriangle t;
    const glm::vec2 unit[3] = {centre, rim[i], rim[i + 1]};
    for (int k = 0; k < 3; ++k) {
      t.position[k] = toRect(unit[k]);
      t.uv[k] = toUv(unit[k]);
    }
    out.push_back(t);
  }
  return out;
}

}  // namespace platform::gles3
