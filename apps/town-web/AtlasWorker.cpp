// What the page's atlas workers call (page/atlas-worker.js): each loads this same module without
// starting the game and bakes half of the interface's atlases — one the sprites, the other the
// font, each with its mip levels — on its own core while the page's thread loads and starts the town. The page hands the
// files they make (`WriteInterfaceAtlases`) to the game under /interface, which its first frame
// reads instead of baking.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <emscripten.h>

#include "platform/gles3/InterfaceAtlases.h"

extern "C" {

/// Bakes `part` (0 the sprites, 1 the font) into a file's bytes in memory the caller frees,
/// their count in `size`; null when memory runs out.
EMSCRIPTEN_KEEPALIVE std::uint8_t* town_bake_atlas(int part, int* size) {
  const platform::gles3::InterfaceAtlases atlases =
      part == 0 ? platform::gles3::PaintInterfaceSprites() : platform::gles3::BakeInterfaceFont();
  const std::vector<std::uint8_t> bytes = platform::gles3::WriteInterfaceAtlases(atlases);
  auto* out = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (out == nullptr) return nullptr;
  std::memcpy(out, bytes.data(), bytes.size());
  *size = static_cast<int>(bytes.size());
  return out;
}
}
