#include "platform/gles3/SpriteAtlas.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/gles3/ParallelFor.h"
#include "platform/gles3/Raster.h"

namespace platform::gles3 {

namespace {

int AlignUp(int v, int a) { return (v + a - 1) / a * a; }

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

SpriteAtlas SpriteAtlas::Build(const std::vector<SpriteSpec>& specs, int width) {
  std::vector<Raster> pictures;
  pictures.reserve(specs.size());
  for (const SpriteSpec& s : specs) pictures.emplace_back(s.size.x, s.size.y);
  ParallelFor(static_cast<int>(specs.size()), [&](int i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (specs[k].paint) specs[k].paint(pictures[k]);
  });

  // Shelf packing, tallest first; the white patch goes first.
  constexpr int kWhite = 16;
  std::vector<std::size_t> order(specs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return pictures[a].Height() > pictures[b].Height();
  });
  SpriteAtlas atlas;
  std::vector<glm::ivec2> origins(specs.size());
  int x = kPadding, y = kPadding, shelf = kWhite;
  const glm::ivec2 whiteOrigin(x, y);
  x = AlignUp(x + kWhite + kPadding * 2, kAlign);
  for (std::size_t k : order) {
    const glm::ivec2 size(pictures[k].Width(), pictures[k].Height());
    if (x + size.x + kPadding > width && x > kPadding) {
      y = AlignUp(y + shelf + kPadding * 2, kAlign);
      x = kPadding;
      shelf = 0;
    }
    origins[k] = {x, y};
    shelf = std::max(shelf, size.y);
    x = AlignUp(x + size.x + kPadding * 2, kAlign);
  }
  int widest = kWhite;
  for (const Raster& r : pictures) widest = std::max(widest, r.Width() + kPadding * 2);
  atlas._size = {std::max(width, widest), AlignUp(y + shelf + kPadding, 64)};
  atlas._rgba.assign(static_cast<std::size_t>(atlas._size.x) * static_cast<std::size_t>(atlas._size.y) * 4, 0);

  auto frameAt = [&](glm::ivec2 origin, glm::ivec2 pixels) {
    SpriteFrame f;
    f.origin = origin;
    f.pixels = pixels;
    f.uvMin = glm::vec2(origin) / glm::vec2(atlas._size);
    f.uvMax = glm::vec2(origin + pixels) / glm::vec2(atlas._size);
    return f;
  };
  for (int py = 0; py < kWhite; ++py) {
    for (int px = 0; px < kWhite; ++px) {
      const std::size_t at = (static_cast<std::size_t>(whiteOrigin.y + py) * static_cast<std::size_t>(atlas._size.x) +
                              static_cast<std::size_t>(whiteOrigin.x + px)) * 4;
      std::fill_n(atlas._rgba.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{255});
    }
  }
  // Plain rectangles sample the middle of the patch, away from its edges at every mip level.
  atlas._white = frameAt(whiteOrigin + kWhite / 2 - 1, {2, 2});

  for (std::size_t k = 0; k < specs.size(); ++k) {
    const Raster& r = pictures[k];
    for (int py = 0; py < r.Height(); ++py) {
      for (int px = 0; px < r.Width(); ++px) {
        const glm::vec4 c = r.At(px, py);
        const std::size_t at = (static_cast<std::size_t>(origins[k].y + py) * static_cast<std::size_t>(atlas._size.x) +
                                static_cast<std::size_t>(origins[k].x + px)) * 4;
        atlas._rgba[at + 0] = ToByte(c.x);
        atlas._rgba[at + 1] = ToByte(c.y);
        atlas._rgba[at + 2] = ToByte(c.z);
        atlas._rgba[at + 3] = ToByte(c.w);
      }
    }
    SpriteFrame f = frameAt(origins[k], {r.Width(), r.Height()});
    f.border = specs[k].border;
    f.pixelsPerUnit = specs[k].pixelsPerUnit > 0.0f ? specs[k].pixelsPerUnit : 1.0f;
    atlas._frames[specs[k].name] = f;
  }
  return atlas;
}

const SpriteFrame* SpriteAtlas::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  auto it = _frames.find(std::string(name));
  return it == _frames.end() ? nullptr : &it->second;
}

glm::u8vec4 SpriteAtlas::SpritePixel(std::string_view name, int x, int y) const {
  const SpriteFrame* f = Find(name);
  if (f == nullptr || x < 0 || y < 0 || x >= f->pixels.x || y >= f->pixels.y) return glm::u8vec4(0);
  const std::size_t at = (static_cast<std::size_t>(f->origin.y + y) * static_cast<std::size_t>(_size.x) +
                          static_cast<std::size_t>(f->origin.x + x)) * 4;
  return {_rgba[at], _rgba[at + 1], _rgba[at + 2], _rgba[at + 3]};
}

std::vector<std::string> SpriteAtlas::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, frame] : _frames) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform::gles3
