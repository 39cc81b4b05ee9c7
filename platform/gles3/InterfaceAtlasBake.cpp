/*
 * Makes the sprite atlas and the font atlas, each with its mip levels, and joins them into one
 * `InterfaceAtlases`. The two halves share no state, so the font can bake on another thread while
 * the caller paints the sprites.
 */
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/gles3/InterfaceAtlases.h"
#include "platform/gles3/ParallelFor.h"
#include "platform/gles3/SpriteArt.h"

namespace platform::gles3 {

InterfaceAtlases PaintInterfaceSprites() {
  InterfaceAtlases a;
  a.sprites = SpriteAtlas::Build(TownSprites());
  MakeInterfaceMips(a);
  return a;
}

InterfaceAtlases BakeInterfaceFont() {
  InterfaceAtlases a;
  std::vector<std::uint8_t> ttf;
  std::vector<std::string> searched;
  const auto file = FontAtlas::FindDefaultFont(&searched);
  if (!file) {
    a.fontProblem = "no DejaVu Sans font in";
    for (const std::string& s : searched) a.fontProblem += " " + s;
    a.fontProblem += " (the package fonts-dejavu-core has it)";
    return a;
  }
  // On failure the reason is already in `fontProblem`, and `font` stays empty.
  if (!FontAtlas::ReadFile(*file, ttf, a.fontProblem)) return a;
  const bool bold = file->filename().string().find("Bold") != std::string::npos;
  FontAtlas font;
  if (font.Bake(std::move(ttf), bold, a.fontProblem)) a.font = std::move(font);
  MakeInterfaceMips(a);
  return a;
}

InterfaceAtlases BakeInterfaceAtlases() {
  // The font bakes on a worker while this thread paints the sprites.
  std::future<InterfaceAtlases> font;
  if constexpr (kCanStartThreads) {
    try {
      font = std::async(std::launch::async, BakeInterfaceFont);
    } catch (const std::system_error&) {
    }
  }
  InterfaceAtlases a = PaintInterfaceSprites();
  // A worker that could not start leaves the future without a state, so the font then bakes here,
  // after the sprites. `get()` waits for the worker and rethrows what it threw.
  InterfaceAtlases f = font.valid() ? font.get() : BakeInterfaceFont();
  a.font = std::move(f.font);
  a.fontProblem = std::move(f.fontProblem);
  a.fontMips = std::move(f.fontMips);
  return a;
}

}  // namespace platform::gles3
