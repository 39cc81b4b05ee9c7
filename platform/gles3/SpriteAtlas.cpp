/*
 * Packs painted sprites into one texture and looks them up by name. `Build` first fixes every
 * position and the final size on one thread, then paints in parallel into the allocated pixels,
 * then records the frames; the pixel buffer must not be resized once painting starts. `FromBaked`
 * fills the same members from stored data, so lookups work alike for both.
 */
#include "platform/gles3/SpriteAtlas.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <glm/common.hpp>

#include "platform/gles3/ParallelFor.h"
#include "platform/gles3/Raster.h"

namespace platform::gles3 {

namespace {

// AlignUp(21, 4) is 24, and 24 stays 24; meant for non-negative v.
int AlignUp(int v, int a) { return (v + a - 1) / a * a; }

// Clamping first keeps values such as 1.2 from wrapping round in the byte; 0.5 becomes 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

SpriteAtlas SpriteAtlas::Build(const std::vector<SpriteRecipe>& recipes, int width) {
  std::vector<glm::ivec2> sizes;
  // At least one pixel each way, so `Aspect` never divides by zero.
  for (const SpriteRecipe& s : recipes) sizes.push_back(glm::max(s.size, glm::ivec2(1)));

  // Shelf packing, tallest first, after a white patch.
  constexpr int kWhite = 16;
  std::vector<std::size_t> order(recipes.size());
  std::iota(order.begin(), order.end(), 0);
  // Similar heights share a shelf, which wastes less space. Being stable, the sort keeps equal
  // heights in recipe order, so the same recipes give the same layout.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a].y > sizes[b].y; });
  SpriteAtlas atlas;
  std::vector<glm::ivec2> origins(recipes.size());
  // The white patch opens the first shelf at (4, 4), so the next sprite starts at x = 28.
  int x = kPadding, y = kPadding, shelf = kWhite;
  const glm::ivec2 whiteOrigin(x, y);
  x = AlignUp(x + kWhite + kPadding * 2, kAlign);
  int widest = kWhite + kPadding * 2;
  for (std::size_t k : order) {
    // A sprite wider than the atlas is still placed when it is first on its shelf; `widest` then
    // enlarges the atlas to hold it.
    if (x + sizes[k].x + kPadding > width && x > kPadding) {
      // A first shelf 64 high puts the next one at 4 + 64 + 8 = 76.
      y = AlignUp(y + shelf + kPadding * 2, kAlign);
      x = kPadding;
      shelf = 0;
    }
    origins[k] = {x, y};
    shelf = std::max(shelf, sizes[k].y);
    widest = std::max(widest, x + sizes[k].x + kPadding);
    // Padding counts twice, once for each neighbour.
    x = AlignUp(x + sizes[k].x + kPadding * 2, kAlign);
  }
  // The height is rounded up to a multiple of 64: y = 76 with a shelf of 30 needs 110 and gets
  // 128.
  atlas._size = {std::max(width, widest), AlignUp(y + shelf + kPadding, 64)};
  // Zero is transparent in premultiplied colour, so the padding needs no further writes.
  atlas._rgba.assign(static_cast<std::size_t>(atlas._size.x) * static_cast<std::size_t>(atlas._size.y) * 4, 0);
  const std::size_t stride = static_cast<std::size_t>(atlas._size.x);
  auto texel = [&](glm::ivec2 at) {
    return atlas._rgba.begin() +
           static_cast<std::ptrdiff_t>((static_cast<std::size_t>(at.y) * stride + static_cast<std::size_t>(at.x)) * 4);
  };
  for (int py = 0; py < kWhite; ++py) std::fill_n(texel(whiteOrigin + glm::ivec2(0, py)), kWhite * 4, std::uint8_t{255});

  // Each sprite is painted and written into its own part of the atlas, in parallel.
  ParallelFor(static_cast<int>(recipes.size()), [&](int i) {
    // The rectangles do not overlap, so the tasks need no lock.
    const std::size_t k = static_cast<std::size_t>(i);
    Raster r(sizes[k].x, sizes[k].y);
    if (recipes[k].paint) recipes[k].paint(r);
    for (int py = 0; py < r.Height(); ++py) {
      auto out = texel(origins[k] + glm::ivec2(0, py));
      for (int px = 0; px < r.Width(); ++px) {
        const glm::vec4 c = r.At(px, py);
        *out++ = ToByte(c.x);
        *out++ = ToByte(c.y);
        *out++ = ToByte(c.z);
        *out++ = ToByte(c.w);
      }
    }
  });

  auto frameAt = [&](glm::ivec2 origin, glm::ivec2 pixels) {
    SpriteFrame f;
    f.origin = origin;
    f.pixels = pixels;
    // Coordinates fall on pixel edges: origin 28 and width 64 in a 1024 atlas give u from 0.0273
    // to 0.0898.
    f.uvMin = glm::vec2(origin) / glm::vec2(atlas._size);
    f.uvMax = glm::vec2(origin + pixels) / glm::vec2(atlas._size);
    return f;
  };
  // Plain rectangles sample the middle of the patch, away from its edges at every mip level.
  atlas._white = frameAt(whiteOrigin + kWhite / 2 - 1, {2, 2});
  // The map is filled only after the parallel part, since inserting from several threads would
  // race. When names repeat, the later recipe wins, though both occupy space.
  for (std::size_t k = 0; k < recipes.size(); ++k) {
    SpriteFrame f = frameAt(origins[k], sizes[k]);
    f.border = recipes[k].border;
    f.pixelsPerUnit = recipes[k].pixelsPerUnit > 0.0f ? recipes[k].pixelsPerUnit : 1.0f;
    atlas._frames[recipes[k].name] = f;
  }
  return atlas;
}

// Nothing is checked here: `rgba` must hold width * height * 4 bytes and each frame must lie
// inside `size`, because `SpritePixel` indexes by them directly.
SpriteAtlas SpriteAtlas::FromBaked(glm::ivec2 size, std::vector<std::uint8_t> rgba,
                                   std::unordered_map<std::string, SpriteFrame> frames, SpriteFrame white) {
  SpriteAtlas atlas;
  atlas._size = size;
  atlas._rgba = std::move(rgba);
  atlas._frames = std::move(frames);
  atlas._white = white;
  return atlas;
}

// The result points into this atlas's own map, so it must not outlive the atlas.
const SpriteFrame* SpriteAtlas::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  auto it = _frames.find(std::string(name));
  return it == _frames.end() ? nullptr : &it->second;
}

glm::u8vec4 SpriteAtlas::SpritePixel(std::string_view name, int x, int y) const {
  const SpriteFrame* f = Find(name);
  if (f == nullptr || x < 0 || y < 0 || x >= f->pixels.x || y >= f->pixels.y) return glm::u8vec4(0);
  // In an atlas 1024 wide, pixel (2, 1) of a sprite at (28, 4) is (5 * 1024 + 30) * 4 = 20600.
  const std::size_t at = (static_cast<std::size_t>(f->origin.y + y) * static_cast<std::size_t>(_size.x) +
                          static_cast<std::size_t>(f->origin.x + x)) * 4;
  return {_rgba[at], _rgba[at + 1], _rgba[at + 2], _rgba[at + 3]};
}

std::vector<std::string> SpriteAtlas::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, frame] : _frames) names.push_back(name);
  // The map's own order is unspecified; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform::gles3
