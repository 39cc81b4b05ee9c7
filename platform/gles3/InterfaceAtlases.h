#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gles3/FontAtlas.h"
#include "platform/gles3/MipChain.h"
#include "platform/gles3/SpriteAtlas.h"

namespace platform::gles3 {

/// The interface's two pictures: every sprite in one atlas and the font's distance field, or
/// why text is missing.
struct InterfaceAtlases {
  SpriteAtlas sprites;
  std::optional<FontAtlas> font;
  std::string fontProblem;
  /// The smaller levels of each texture (`MakeInterfaceMips`), made where the atlas is baked so
  /// that they come with it (from a worker thread, or in the browser's file from a page worker).
  std::vector<MipLevel> spriteMips;
  std::vector<MipLevel> fontMips;
};

/// The mip levels the interface draws with: 2 below the sprite atlas, 3 below the font's field.
inline constexpr int kSpriteMipLevels = 2;
inline constexpr int kFontMipLevels = 3;
/// Makes whichever of `atlases`' mip levels are missing (the sprites' when its atlas is more
/// than a pixel, the font's when it has one).
void MakeInterfaceMips(InterfaceAtlases& atlases);

/// Paints the town's sprites and bakes the interface font found on this system (glyphs and
/// sprites in parallel where threads can start). Slow on one core: a browser build reads the
/// atlases baked at build time instead.
InterfaceAtlases BakeInterfaceAtlases();
/// The two halves of it, for a baker that runs them on threads of its own: the sprites alone
/// (no font, `fontProblem` empty) and the font alone (the sprite atlas an empty 1x1), each with
/// its mip levels.
InterfaceAtlases PaintInterfaceSprites();
InterfaceAtlases BakeInterfaceFont();

/// The baked-atlas file: both atlases with every frame, glyph and kerning pair and their mip
/// levels, values to the bit, so what is read back draws exactly what was baked (the pixels as they are: the file
/// goes from a worker to the game in memory, never over the network).
std::vector<std::uint8_t> WriteInterfaceAtlases(const InterfaceAtlases& atlases);
/// Reads a file `WriteInterfaceAtlases` wrote; false with the reason when the bytes are not one
/// (another version, cut short, sizes that do not add up).
bool ReadInterfaceAtlases(const std::vector<std::uint8_t>& bytes, InterfaceAtlases& atlases, std::string& error);

}  // namespace platform::gles3
