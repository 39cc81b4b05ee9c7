/*
 * Looks up glyphs and kerning in hash maps, with a fallback glyph for missing characters and zero
 * for missing pairs.
 */
#include "platform/gles3/Font.h"

namespace platform::gles3 {

const Glyph* Font::Find(char32_t c) const {
  auto it = _glyphs.find(c);
  if (it != _glyphs.end()) return &it->second;
  it = _glyphs.find(kFallback);
  return it != _glyphs.end() ? &it->second : nullptr;
}

void Font::SetKerning(char32_t left, char32_t right, float adjust) {
  // Zero is not stored, so it leaves an earlier adjustment in place.
  if (adjust != 0.0f) _kerning[PairKey(left, right)] = adjust;
}

float Font::Kerning(char32_t left, char32_t right) const {
  if (_kerning.empty()) return 0.0f;
  auto it = _kerning.find(PairKey(left, right));
  return it != _kerning.end() ? it->second : 0.0f;
}

}  // namespace platform::gles3
