#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace platform::gles3 {

/// The smaller levels of a texture, made on the CPU (a software GL can take tens of
/// milliseconds to make them itself): each level a 2x2 box filter of the one before, which is
/// right for premultiplied colour and for distance fields alike.
struct MipLevel {
  glm::ivec2 size{1, 1};
  std::vector<std::uint8_t> pixels;
};

/// Levels 1 to `levels` (fewer when a side would drop below one pixel) of an 8-bit image of
/// `channels` bytes per pixel, rows packed.
std::vector<MipLevel> MakeMipChain(const std::vector<std::uint8_t>& base, glm::ivec2 size, int channels, int levels);

}  // namespace platform::gles3
