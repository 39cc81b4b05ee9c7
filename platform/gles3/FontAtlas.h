#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/gles3/Font.h"

namespace platform::gles3 {

/// A TrueType font baked into a single-channel signed distance field atlas (stb_truetype), so
/// one texture serves every text size and outlines come from the same field.
///
/// Field values: 128 on the glyph's edge, rising inwards; `Font::SdfSpread` atlas pixels from
/// the edge the value reaches 0 outside (and about 255 inside).
class FontAtlas {
 public:
  /// Atlas pixels per line of text.
  static constexpr float kLineHeightPixels = 64.0f;
  /// Distance range either side of the edge, atlas pixels (also the padding round each glyph).
  static constexpr int kSpreadPixels = 14;

  /// The characters baked: printable ASCII, the multiplication sign and the ellipsis.
  static const std::u32string& Charset();

  /// The font the interface uses: DejaVu Sans Bold, else DejaVu Sans, from the system's font
  /// folders; none when neither is installed. `searched` lists the folders looked in.
  static std::optional<std::filesystem::path> FindDefaultFont(std::vector<std::string>* searched = nullptr);
  /// Reads a whole file; false with the reason when it cannot.
  static bool ReadFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes, std::string& error);

  /// Bakes `Charset` from the bytes of a TrueType file (glyphs in parallel); false with the
  /// reason when the bytes are not a font.
  bool Bake(std::vector<std::uint8_t> ttf, bool bold, std::string& error);

  /// A font baked before (read back from a baked file): its metrics and its field, rows
  /// bottom-up, one byte per pixel.
  static FontAtlas FromBaked(Font font, glm::ivec2 size, std::vector<std::uint8_t> pixels);

  const Font& GetFont() const { return _font; }
  glm::ivec2 Size() const { return _size; }
  /// One byte per pixel, rows bottom-up (the first row is texture coordinate t = 0).
  const std::vector<std::uint8_t>& Pixels() const { return _pixels; }

 private:
  Font _font;
  glm::ivec2 _size{1, 1};
  std::vector<std::uint8_t> _pixels{0};
};

}  // namespace platform::gles3
