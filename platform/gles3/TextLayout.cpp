/*
 * Decodes a string, splits it into lines, picks a font size for the box and emits a positioned
 * quad for each glyph that has one. LayoutText runs these steps in order, and each of its return
 * paths ends in Place, which does the positioning. Widths are measured in line units, that is at
 * font size 1, and are multiplied by the size before they are compared with the box. The fitting
 * search and Place both measure with LineWidth, so the two must keep agreeing on advances and
 * kerning.
 */
#include "platform/gles3/TextLayout.h"

#include <algorithm>
#include <string>

#include "platform/gles3/Font.h"

namespace platform::gles3 {

namespace {

using engine::TextAlignment;

// Tolerance for comparing text with its limits, so that float rounding alone doesn't force a wrap
// or a smaller size.
constexpr float kFitSlack = 1e-3f;
/// Steps of the search for the largest wrapped size that fits, as fractions of the full size.
constexpr float kWrapStep = 0.05f;

using Line = std::u32string;

/// Width of a line in line units (advances and kerning).
float LineWidth(const Font& font, const Line& line) {
  float w = 0.0f;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (const Glyph* g = font.Find(line[i])) w += g->advance;
    if (i + 1 < line.size()) w += font.Kerning(line[i], line[i + 1]);
  }
  return w;
}

// Gives at least one line, even for empty text, and a final newline adds an empty one. Carriage
// returns are dropped, so a CR LF pair counts as one break.
std::vector<Line> SplitLines(const std::u32string& text) {
  std::vector<Line> lines(1);
  for (char32_t c : text) {
    if (c == U'\n') {
      lines.emplace_back();
    } else if (c != U'\r') {
      lines.back().push_back(c);
    }
  }
  return lines;
}

/// Greedy word wrap of each line at spaces to `maxWidth` line units; a word longer than that
/// stays whole on its own line.
std::vector<Line> Wrap(const Font& font, const std::vector<Line>& lines, float maxWidth) {
  std::vector<Line> out;
  for (const Line& line : lines) {
    Line current;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t end = line.find(U' ', start);
      if (end == Line::npos) end = line.size();
      const Line word = line.substr(start, end - start);
      Line candidate = current.empty() ? word : current + U' ' + word;
      // Measures the whole candidate instead of adding up word widths, so kerning around the space
      // counts.
      if (!current.empty() && LineWidth(font, candidate) > maxWidth + kFitSlack) {
        out.push_back(current);
        current = word;
      } else {
        current = std::move(candidate);
      }
      start = end + 1;
    }
    // An empty input line arrives here with nothing collected and is kept, so blank lines survive
    // wrapping.
    out.push_back(current);
  }
  return out;
}

float WidestLine(const Font& font, const std::vector<Line>& lines) {
  float w = 0.0f;
  for (const Line& l : lines) w = std::max(w, LineWidth(font, l));
  return w;
}

// Without a space Wrap would return the lines unchanged, so LayoutText then skips its search.
bool HasSpace(const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.find(U' ') != Line::npos; });
}

// 0 is left, 1 centred, 2 right.
int Column(TextAlignment a) {
  switch (a) {
    case TextAlignment::TopLeft:
    case TextAlignment::Left:
    case TextAlignment::BottomLeft:
      return 0;
    case TextAlignment::Top:
    case TextAlignment::Center:
    case TextAlignment::Bottom:
      return 1;
    default:
      return 2;
  }
}

// 0 is top, 1 middle, 2 bottom.
int Row(TextAlignment a) {
  switch (a) {
    case TextAlignment::TopLeft:
    case TextAlignment::Top:
    case TextAlignment::TopRight:
      return 0;
    case TextAlignment::Left:
    case TextAlignment::Center:
    case TextAlignment::Right:
      return 1;
    default:
      return 2;
  }
}

TextLayout Place(const Font& font, const std::vector<Line>& lines, float size, const TextBox& box) {
  TextLayout out;
  out.fontSize = size;
  out.lines = static_cast<int>(lines.size());
  const float blockHeight = size * static_cast<float>(lines.size());
  const glm::vec2 rectMax = box.rectMin + box.rectSize;
  const int row = Row(box.alignment);
  const int column = Column(box.alignment);
  // The y axis points up and lines are laid downwards from here. Two lines of size 20 centred in a
  // box from 0 to 100 give (0 + 100 + 40) / 2 = 70, so the block spans 70 to 30.
  const float top = row == 0   ? rectMax.y
                    : row == 1 ? (box.rectMin.y + rectMax.y + blockHeight) * 0.5f
                               : box.rectMin.y + blockHeight;
  float widest = 0.0f;
  float left = rectMax.x;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const float width = LineWidth(font, line) * size;
    const float x0 = column == 0   ? box.rectMin.x
                     : column == 1 ? (box.rectMin.x + rectMax.x - width) * 0.5f
                                   : rectMax.x - width;
    widest = std::max(widest, width);
    left = std::min(left, x0);
    // Line i starts i line heights below the top, and its baseline lies a further ascent down.
    const float baseline = top - size * (static_cast<float>(i) + font.Ascent());
    float pen = x0;
    for (std::size_t k = 0; k < line.size(); ++k) {
      const Glyph* g = font.Find(line[k]);
      if (g == nullptr) continue;
      // A glyph without a box makes no quad but still moves the pen.
      if (g->HasBox()) {
        out.glyphs.push_back({{pen + g->boxMin.x * size, baseline + g->boxMin.y * size},
                              {pen + g->boxMax.x * size, baseline + g->boxMax.y * size},
                              g->uvMin,
                              g->uvMax});
      }
      pen += g->advance * size;
      if (k + 1 < line.size()) pen += font.Kerning(line[k], line[k + 1]) * size;
    }
  }
  if (lines.empty()) left = box.rectMin.x;
  out.blockMin = {left, top - blockHeight};
  out.blockMax = {left + widest, top};
  return out;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // Ensures the continuation bytes read below exist. For a single-byte character extra is 0, so
    // this can't hold.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back(U'\uFFFD');
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
      // 0xE9.
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      // Advances by one byte only, so the byte that broke the sequence is decoded afresh: C3 41
      // gives U+FFFD, then 'A'.
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

TextLayout LayoutText(const Font& font, std::string_view text, const TextBox& box) {
  const std::vector<Line> lines = SplitLines(DecodeUtf8(text));
  const float full = box.fontSize;
  const bool hasRect = box.rectSize.x > 0.0f && box.rectSize.y > 0.0f;
  // A box without area has nothing to fit into, so the text keeps its full size.
  if (!hasRect || full <= 0.0f) return Place(font, lines, full, box);

  // Trailing empty lines place the text (they push it up) but have nothing to fit.
  std::size_t used = lines.size();
  while (used > 1 && lines[used - 1].empty()) --used;
  const float width = WidestLine(font, lines) * full;
  const float height = full * static_cast<float>(used);
  float fit = 1.0f;
  if (width > box.rectSize.x + kFitSlack) fit = std::min(fit, box.rectSize.x / width);
  if (height > box.rectSize.y + kFitSlack) fit = std::min(fit, box.rectSize.y / height);
  if (fit >= 1.0f) return Place(font, lines, full, box);

  // Too big as it is: the largest size, wrapped at spaces, that is bigger than the size at
  // which the lines as written fit.
  const float floor = std::max(fit, box.minScale);
  if (HasSpace(lines)) {
    // Runs downwards, so the first size that fits is the largest one tried. With fit 0.4 and
    // minScale 0.5 it tries 1, 0.95 and so on to 0.55.
    for (float s = 1.0f; s > floor + kFitSlack; s -= kWrapStep) {
      const float size = full * s;
      const std::vector<Line> wrapped = Wrap(font, lines, box.rectSize.x / size);
      std::size_t wrappedUsed = wrapped.size();
      while (wrappedUsed > 1 && wrapped[wrappedUsed - 1].empty()) --wrappedUsed;
      // The width needs its own test because Wrap leaves an overlong word whole.
      if (WidestLine(font, wrapped) * size <= box.rectSize.x + kFitSlack &&
          size * static_cast<float>(wrappedUsed) <= box.rectSize.y + kFitSlack) {
        return Place(font, wrapped, size, box);
      }
    }
  }
  // If fit set the floor, the unwrapped lines fit at this size; if a larger minScale did, they
  // overflow.
  return Place(font, lines, full * floor, box);
}

}  // namespace platform::gles3
