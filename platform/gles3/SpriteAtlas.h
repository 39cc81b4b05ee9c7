#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/gtc/type_precision.hpp>
#include <glm/vec4.hpp>

namespace platform::gles3 {

class Raster;

/// How one sprite is made: its size, how it stretches, and the painting.
struct SpriteRecipe {
  std::string name;
  glm::ivec2 size{1, 1};
  /// Nine-slice border in sprite pixels: left, bottom, right, top. All zero: the sprite
  /// stretches as a whole.
  glm::vec4 border{0.0f};
  /// Sprite pixels per canvas unit: a border of 24 pixels at 1 is 24 canvas units on screen.
  float pixelsPerUnit = 1.0f;
  std::function<void(Raster&)> paint;
};

/// Where a sprite lies in the atlas and how it stretches.
struct SpriteFrame {
  /// Lower-left corner in atlas pixels (rows run bottom-up).
  glm::ivec2 origin{0};
  glm::ivec2 pixels{1};
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};
  glm::vec4 border{0.0f};
  float pixelsPerUnit = 1.0f;

  bool Sliced() const { return border.x > 0.0f || border.y > 0.0f || border.z > 0.0f || border.w > 0.0f; }
  /// Width over height.
  float Aspect() const { return static_cast<float>(pixels.x) / static_cast<float>(pixels.y); }
};

/// Every interface sprite in one premultiplied RGBA8 picture (one texture, so a whole canvas
/// draws without a texture switch), plus a white patch that plain rectangles sample.
class SpriteAtlas {
 public:
  static constexpr int kPadding = 4;
  /// Sprites start on multiples of this, so the first two mip levels stay inside each sprite's
  /// transparent padding.
  static constexpr int kAlign = 4;

  /// Paints every recipe (in parallel) and packs them into rows of an atlas `width` wide.
  static SpriteAtlas Build(const std::vector<SpriteRecipe>& recipes, int width = 1024);

  /// An atlas built before (read back from a baked file): its size, pixels (premultiplied
  /// RGBA8, rows bottom-up), named frames and white patch.
  static SpriteAtlas FromBaked(glm::ivec2 size, std::vector<std::uint8_t> rgba,
                               std::unordered_map<std::string, SpriteFrame> frames, SpriteFrame white);

  /// Every named frame (for writing the atlas down).
  const std::unordered_map<std::string, SpriteFrame>& Frames() const { return _frames; }

  /// The named sprite, or null.
  const SpriteFrame* Find(std::string_view name) const;
  /// A patch of opaque white.
  const SpriteFrame& White() const { return _white; }
  glm::ivec2 Size() const { return _size; }
  /// Premultiplied RGBA8, rows bottom-up (the first row is texture coordinate t = 0).
  const std::vector<std::uint8_t>& Rgba() const { return _rgba; }
  /// A premultiplied pixel of a sprite in its own pixel coordinates (x right, y up); zero
  /// outside it or for an unknown name.
  glm::u8vec4 SpritePixel(std::string_view name, int x, int y) const;
  std::vector<std::string> Names() const;

 private:
  glm::ivec2 _size{1, 1};
  std::vector<std::uint8_t> _rgba = std::vector<std::uint8_t>(4, 0);
  std::unordered_map<std::string, SpriteFrame> _frames;
  SpriteFrame _white;
};

}  // namespace platform::gles3
