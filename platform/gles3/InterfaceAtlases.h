#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gles3/FontAtlas.h"
#include "platform/gles3/SpriteAtlas.h"

namespace platform::gles3 {

/// The interface's two pictures: every sprite in one atlas and the font's distance field, or
/// why text is missing.
struct InterfaceAtlases {
  SpriteAtlas sprites;
  std::optional<FontAtlas> font;
  std::string fontProblem;
};

/// Paints the town's sprites and bakes the interface font found on this system (glyphs and
/// sprites in parallel where threads can start). Slow on one core: a browser build reads the
/// atlases baked at build time instead.
InterfaceAtlases BakeInterfaceAtlases();
/// The two halves of it, for a baker that runs them on threads of its own: the sprites alone
/// (no font, `fontProblem` empty) and the font alone (the sprite atlas an empty 1x1).
InterfaceAtlases PaintInterfaceSprites();
InterfaceAtlases BakeInterfaceFont();

/// The baked-atlas file: both atlases with every frame, glyph and kerning pair, values to the
/// bit, so what is read back draws exactly what was baked (the pixels as they are: the file
/// goes from a worker to the game in memory, never over the network).
std::vector<std::uint8_t> WriteInterfaceAtlases(const InterfaceAtlases& atlases);
/// Reads a file `WriteInterfaceAtlases` wrote; false with the reason when the bytes are not one
/// (another version, cut short, sizes that do not add up).
bool ReadInterfaceAtlases(const std::vector<std::uint8_t>& bytes, InterfaceAtlases& atlases, std::string& error);

}  // namespace platform::gles3
