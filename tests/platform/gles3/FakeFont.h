#pragma once

#include "platform/gles3/Font.h"

namespace testing_gles3 {

/// A monospace font that makes layout arithmetic easy: every printable ASCII character
/// advances half a line and draws a quad from the baseline to 0.7 of a line; the baseline sits
/// 0.8 below a line's top; the space draws nothing; "AV" kerns by -0.1.
inline platform::gles3::Font MonospaceFont() {
  platform::gles3::Font font;
  font.SetAscent(0.8f);
  for (char32_t c = 0x21; c < 0x7F; ++c) {
    platform::gles3::Glyph g;
    g.advance = 0.5f;
    g.boxMin = {0.0f, 0.0f};
    g.boxMax = {0.5f, 0.7f};
    g.uvMin = {0.0f, 0.0f};
    g.uvMax = {0.1f, 0.1f};
    font.AddGlyph(c, g);
  }
  platform::gles3::Glyph space;
  space.advance = 0.5f;
  font.AddGlyph(U' ', space);
  font.SetKerning(U'A', U'V', -0.1f);
  return font;
}

}  // namespace testing_gles3
