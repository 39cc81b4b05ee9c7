#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/Graphic.h"

namespace platform::gles3 {

class Font;

/// Where and how a text is set: in a rectangle (a canvas label, local units) or at a point (a
/// world label: a rectangle of no size, the alignment then says which side of the point).
struct TextBox {
  /// The line height, in the box's units.
  float fontSize = 36.0f;
  glm::vec2 rectMin{0.0f};
  glm::vec2 rectSize{0.0f};
  engine::TextAlignment alignment = engine::TextAlignment::Center;
  /// Text too big for a rectangle with a size is set smaller, down to this fraction of
  /// `fontSize`, wrapping at spaces where lines can fit the height; below that it overflows.
  float minScale = 0.5f;
};

/// One glyph's quad, in the box's units, and where it lies in the font atlas.
struct PlacedGlyph {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  /// The line height used, after any shrinking to fit.
  float fontSize = 0.0f;
  int lines = 0;
  /// The line boxes' extent: the widest line's advance by the lines' height.
  glm::vec2 blockMin{0.0f};
  glm::vec2 blockMax{0.0f};
};

/// Sets UTF-8 `text` in `box`: '\n' breaks lines, each line aligned on its own, the block of
/// lines aligned vertically; kerning applied; characters the font lacks drawn as '?'.
TextLayout LayoutText(const Font& font, std::string_view text, const TextBox& box);

/// UTF-8 to code points; a malformed byte reads as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace platform::gles3
