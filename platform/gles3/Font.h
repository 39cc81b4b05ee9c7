#pragma once

#include <cstdint>
#include <unordered_map>

#include <glm/vec2.hpp>

namespace platform::gles3 {

/// One character's shape in line units (the font's line height is 1): its advance, and the quad
/// its distance field covers, relative to the pen on the baseline (y up), with the quad's place
/// in the font atlas.
struct Glyph {
  float advance = 0.0f;
  glm::vec2 boxMin{0.0f};
  glm::vec2 boxMax{0.0f};
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};

  /// Blanks (the space) have an advance and nothing to draw.
  bool HasBox() const { return boxMax.x > boxMin.x && boxMax.y > boxMin.y; }
};

/// The metrics text layout needs: glyphs, kerning, and where the baseline sits in a line.
/// Characters the font lacks fall back to '?'.
class Font {
 public:
  static constexpr char32_t kFallback = U'?';

  void AddGlyph(char32_t c, const Glyph& g) { _glyphs[c] = g; }
  /// The glyph for `c`, else the fallback's, else null.
  const Glyph* Find(char32_t c) const;
  bool Has(char32_t c) const { return _glyphs.count(c) != 0; }

  void SetKerning(char32_t left, char32_t right, float adjust);
  /// Added to the advance of `left` when `right` follows, in line units.
  float Kerning(char32_t left, char32_t right) const;

  /// Every glyph and every kerning pair, by character (for writing a baked font down).
  const std::unordered_map<char32_t, Glyph>& Glyphs() const { return _glyphs; }
  const std::unordered_map<std::uint64_t, float>& KerningPairs() const { return _kerning; }
  static char32_t PairLeft(std::uint64_t key) { return static_cast<char32_t>(key >> 32); }
  static char32_t PairRight(std::uint64_t key) { return static_cast<char32_t>(key & 0xFFFFFFFFu); }

  /// From the top of a line down to its baseline, in line units.
  float Ascent() const { return _ascent; }
  void SetAscent(float ascent) { _ascent = ascent; }

  /// Distance-field scale: atlas pixels per line unit, and the distance in atlas pixels at
  /// which the field saturates either side of the edge (outlines can be at most about this).
  float SdfPixelsPerLine() const { return _sdfPixelsPerLine; }
  float SdfSpread() const { return _sdfSpread; }
  void SetSdf(float pixelsPerLine, float spread) {
    _sdfPixelsPerLine = pixelsPerLine;
    _sdfSpread = spread;
  }
  /// The face is a bold one (regular text is then drawn a little thinner).
  bool IsBold() const { return _bold; }
  void SetBold(bool bold) { _bold = bold; }

 private:
  static std::uint64_t PairKey(char32_t a, char32_t b) { return (static_cast<std::uint64_t>(a) << 32) | b; }

  std::unordered_map<char32_t, Glyph> _glyphs;
  std::unordered_map<std::uint64_t, float> _kerning;
  float _ascent = 0.8f;
  float _sdfPixelsPerLine = 64.0f;
  float _sdfSpread = 14.0f;
  bool _bold = true;
};

}  // namespace platform::gles3
