// Draws the browser build's app icons with the interface's own sprite painting: the star on a
// sky-blue square (full bleed, so launchers may mask it to any shape).
//   town-icon SIZE FILE.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

/// zlib at its best for the PNG's pixel rows: about a third smaller than stb's own deflate, the
/// same pixels.
unsigned char* Deflate(unsigned char* data, int length, int* outLength, int /*quality*/) {
  uLongf size = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(size));
  if (out == nullptr || compress2(out, &size, data, static_cast<uLong>(length), Z_BEST_COMPRESSION) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(size);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS Deflate
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "platform/gles3/Raster.h"
#include "platform/gles3/Shape.h"
#include "platform/gles3/SpriteArt.h"

using platform::gles3::Raster;
using platform::gles3::Shape;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: town-icon SIZE FILE.png\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 2048) {
    std::fprintf(stderr, "town-icon: SIZE must be 16 to 2048\n");
    return 2;
  }
  const auto recipes = platform::gles3::TownSprites();
  const auto star = std::find_if(recipes.begin(), recipes.end(), [](const auto& r) { return r.name == "star"; });
  if (star == recipes.end()) {
    std::fprintf(stderr, "town-icon: the sprites have no star\n");
    return 1;
  }

  const float s = static_cast<float>(size);
  Raster icon(size, size);
  icon.Fill(Shape::Box({-1.0f, -1.0f}, {s + 1.0f, s + 1.0f}),
            Raster::VerticalGradient(0.0f, platform::gles3::Hex("#6FB0EC"), s, platform::gles3::Hex("#BFE3FF")));
  // The star fills the middle 60%: inside the safe circle of a masked icon.
  const float scale = s * 0.6f / static_cast<float>(star->size.x);
  Raster art(star->size.x, star->size.y, scale);
  star->paint(art);
  const int ox = (size - art.PixelWidth()) / 2, oy = (size - art.PixelHeight()) / 2;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      glm::vec4 c = icon.At(x, y);
      const glm::vec4 top = art.At(x - ox, y - oy);
      c = top + c * (1.0f - top.w);
      // Rows of the raster run bottom-up; a PNG's top-down.
      unsigned char* out = &rgb[(static_cast<std::size_t>(size - 1 - y) * size + x) * 3];
      for (int k = 0; k < 3; ++k) out[k] = static_cast<unsigned char>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  if (stbi_write_png(argv[2], size, size, 3, rgb.data(), size * 3) == 0) {
    std::fprintf(stderr, "town-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
