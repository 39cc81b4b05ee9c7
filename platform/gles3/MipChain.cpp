/*
 * Builds the smaller levels of an image one from another by averaging 2x2 blocks of bytes, channel
 * by channel. Each new level becomes the source of the next, until enough are made or a side is
 * too short to halve.
 */
#include "platform/gles3/MipChain.h"

#include <algorithm>

namespace platform::gles3 {

std::vector<MipLevel> MakeMipChain(const std::vector<std::uint8_t>& base, glm::ivec2 size, int channels, int levels) {
  std::vector<MipLevel> chain;
  // A negative count must become 0 here, as the cast would turn it into a huge size.
  chain.reserve(static_cast<std::size_t>(std::max(levels, 0)));
  const std::vector<std::uint8_t>* src = &base;
  glm::ivec2 from = size;
  for (int level = 1; level <= levels; ++level) {
    if (from.x < 2 || from.y < 2) break;
    MipLevel next;
    // Integer halving drops an odd last row or column: 5x3 gives 2x1, where the chain ends.
    next.size = from / 2;
    next.pixels.resize(static_cast<std::size_t>(next.size.x) * static_cast<std::size_t>(next.size.y) *
                       static_cast<std::size_t>(channels));
    const auto at = [&](int x, int y, int c) {
      return static_cast<unsigned>(
          (*src)[(static_cast<std::size_t>(y) * static_cast<std::size_t>(from.x) + static_cast<std::size_t>(x)) *
                     static_cast<std::size_t>(channels) +
                 static_cast<std::size_t>(c)]);
    };
    for (int y = 0; y < next.size.y; ++y) {
      for (int x = 0; x < next.size.x; ++x) {
        for (int c = 0; c < channels; ++c) {
          const unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                               at(2 * x + 1, 2 * y + 1, c);
          // Adding 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11.
          next.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(next.size.x) + static_cast<std::size_t>(x)) *
                          static_cast<std::size_t>(channels) +
                      static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
      }
    }
    chain.push_back(std::move(next));
    src = &chain.back().pixels;
    from = chain.back().size;
  }
  return chain;
}

}  // namespace platform::gles3
