/*
 * Turns the bytes of a TrueType font into one distance-field atlas, one byte per pixel, and a Font
 * whose metrics are measured in line units. A path found by FindDefaultFont can go to ReadFile,
 * and the bytes from there to Bake, which makes the fields in parallel, packs them, then copies
 * pixels and metrics out. Within Bake a character is known by its index in Charset, which the
 * fields, the atlas origins and the kerning loops share. FromBaked skips all of this and adopts a
 * font and pixels made earlier.
 */
#include "platform/gles3/FontAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <utility>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "platform/gles3/ParallelFor.h"

namespace platform::gles3 {

namespace {

int AlignUp(int v, int a) { return (v + a - 1) / a * a; }

/// One glyph's distance field as stb_truetype makes it (rows top-down).
struct Baked {
  // Stays 0 when the font lacks the character; a blank has an index and an advance but an empty
  // field.
  int glyphIndex = 0;
  int width = 0, height = 0, xoff = 0, yoff = 0;
  int advance = 0;
  std::vector<std::uint8_t> field;
};

// Font files are big-endian. The caller must have checked that four bytes exist from `at`.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

/// stb_truetype trusts its input; this checks that a single font's table directory and every
/// table it lists lie inside the bytes before stb reads them.
bool LooksLikeFont(const std::vector<std::uint8_t>& b) {
  if (b.size() < 12) return false;
  const std::uint32_t tag = ReadU32(b, 0);
  if (tag != 0x00010000u && tag != 0x74727565u /* true */ && tag != 0x4F54544Fu /* OTTO */) return false;
  const std::size_t tables = static_cast<std::size_t>(b[4]) << 8 | b[5];
  if (tables == 0 || 12 + tables * 16 > b.size()) return false;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + i * 16;
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap round and pass the check.
    const std::uint64_t offset = ReadU32(b, record + 8);
    const std::uint64_t length = ReadU32(b, record + 12);
    if (offset + length > b.size()) return false;
  }
  return true;
}

}  // namespace

const std::u32string& FontAtlas::Charset() {
  static const std::u32string set = [] {
    std::u32string s;
    for (char32_t c = 0x20; c < 0x7F; ++c) s.push_back(c);
    s.push_back(U'\u00D7');
    s.push_back(U'\u2026');
    return s;
  }();
  return set;
}

std::optional<std::filesystem::path> FontAtlas::FindDefaultFont(std::vector<std::string>* searched) {
  std::vector<std::filesystem::path> roots;
  if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs != nullptr && *dirs != '\0') {
    std::string all(dirs);
    // An empty entry is skipped: "/a::/b" gives "/a" and "/b". Running out of colons clamps the
    // end to the string's size, and the next start then lies past it and ends the loop.
    for (std::size_t start = 0; start <= all.size();) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      if (end > start) roots.emplace_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* d : {"/usr/share", "/usr/local/share"}) roots.emplace_back(d);
  std::vector<std::filesystem::path> folders;
  for (const auto& r : roots) {
    for (const char* sub : {"fonts/truetype/dejavu", "fonts/TTF", "fonts/dejavu"}) {
      const std::filesystem::path f = r / sub;
      if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    }
  }
  if (searched != nullptr) {
    searched->clear();
    for (const auto& f : folders) searched->push_back(f.string());
  }
  // Names are the outer loop, so a bold face in the last folder wins over a regular one in the
  // first.
  for (const char* name : {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"}) {
    for (const auto& f : folders) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(f / name, ec)) return f / name;
    }
  }
  return std::nullopt;
}

bool FontAtlas::ReadFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  // One read of the whole file (the browser's atlas files are megabytes; a character at a time
  // takes tens of milliseconds there).
  in.seekg(0, std::ios::end);
  // A failed tellg gives -1, which leaves the buffer empty and is reported as an empty file below.
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    error = "cannot read " + file.string();
    return false;
  }
  if (bytes.empty()) {
    error = file.string() + " is empty";
    return false;
  }
  return true;
}

FontAtlas FontAtlas::FromBaked(Font font, glm::ivec2 size, std::vector<std::uint8_t> pixels) {
  FontAtlas a;
  a._font = std::move(font);
  a._size = size;
  a._pixels = std::move(pixels);
  return a;
}

// Members are written only after the checks have passed, so a failed bake leaves the atlas as it
// was. `info` points into `ttf`, which must stay alive and unmoved until the kerning is read.
bool FontAtlas::Bake(std::vector<std::uint8_t> ttf, bool bold, std::string& error) {
  stbtt_fontinfo info;
  if (!LooksLikeFont(ttf) || stbtt_InitFont(&info, ttf.data(), 0) == 0) {
    error = "not a TrueType font";
    return false;
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // Descent is negative below the baseline: 1900, -500 and a gap of 200 make 2600 units.
  const int lineUnits = ascent - descent + gap;
  if (lineUnits <= 0) {
    error = "the font has no line height";
    return false;
  }
  const float scale = kLineHeightPixels / static_cast<float>(lineUnits);
  const std::u32string& chars = Charset();
  std::vector<Baked> baked(chars.size());
  // Each call writes only its own element and only reads `info`, so the calls need no lock.
  ParallelFor(static_cast<int>(chars.size()), [&](int i) {
    Baked& b = baked[static_cast<std::size_t>(i)];
    b.glyphIndex = stbtt_FindGlyphIndex(&info, static_cast<int>(chars[static_cast<std::size_t>(i)]));
    if (b.glyphIndex == 0) return;
    int lsb = 0;
    stbtt_GetGlyphHMetrics(&info, b.glyphIndex, &b.advance, &lsb);
    // The edge is stored as 128 and falls to 0 at kSpreadPixels outside it, which is also the
    // padding round the shape.
    unsigned char* field = stbtt_GetGlyphSDF(&info, scale, b.glyphIndex, kSpreadPixels, 128,
                                             128.0f / static_cast<float>(kSpreadPixels), &b.width, &b.height,
                                             &b.xoff, &b.yoff);
    // A blank has no field, but its advance is already stored, so it still moves the pen.
    if (field == nullptr) return;
    b.field.assign(field, field + static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height));
    stbtt_FreeSDF(field, nullptr);
  });

  // Shelf packing, tallest first, one pixel apart (each field already ends in its padding).
  constexpr int kWidth = 1024;
  std::vector<std::size_t> order(chars.size());
  std::iota(order.begin(), order.end(), 0);
  // Tallest first keeps shelves tightly filled; the stable sort keeps equal heights in Charset
  // order, so the layout repeats.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return baked[a].height > baked[b].height; });
  std::vector<glm::ivec2> origins(chars.size());
  int x = 1, y = 1, shelf = 0;
  for (std::size_t k : order) {
    const Baked& b = baked[k];
    if (b.field.empty()) continue;
    // At x = 1000 a field 30 wide would need 1031 pixels, so it opens a new shelf.
    if (x + b.width + 1 > kWidth) {
      x = 1;
      y += shelf + 1;
      shelf = 0;
    }
    origins[k] = {x, y};
    x += b.width + 1;
    shelf = std::max(shelf, b.height);
  }
  // With the last shelf at y = 100 and 80 tall, 181 rounds up to 192.
  _size = {kWidth, AlignUp(y + shelf + 1, 64)};
  _pixels.assign(static_cast<std::size_t>(_size.x) * static_cast<std::size_t>(_size.y), 0);

  _font = Font();
  const float perLine = 1.0f / kLineHeightPixels;
  // Half the line gap goes above the ascent: with the units above, (1900 + 100) / 2600, about
  // 0.77.
  _font.SetAscent(static_cast<float>(ascent) / static_cast<float>(lineUnits) +
                  static_cast<float>(gap) * 0.5f / static_cast<float>(lineUnits));
  _font.SetSdf(kLineHeightPixels, static_cast<float>(kSpreadPixels));
  _font.SetBold(bold);
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const Baked& b = baked[k];
    // Left out of the font, so that looking it up falls back to '?'.
    if (b.glyphIndex == 0) continue;
    Glyph g;
    g.advance = static_cast<float>(b.advance) * scale * perLine;
    if (!b.field.empty()) {
      for (int row = 0; row < b.height; ++row) {
        const std::uint8_t* src = b.field.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(b.width);
        // Rows are flipped so that v grows upwards like the box's y: for a field 40 tall at y = 1,
        // the top row lands on 40 and the last on 1.
        const std::size_t dst = static_cast<std::size_t>(origins[k].y + b.height - 1 - row) * static_cast<std::size_t>(_size.x) +
                                static_cast<std::size_t>(origins[k].x);
        std::copy(src, src + b.width, _pixels.begin() + static_cast<std::ptrdiff_t>(dst));
      }
      // stb's yoff runs down from the baseline to the field's top: -40 with a height of 50 gives a
      // box from -10 to 40 pixels, before scaling to line units.
      g.boxMin = glm::vec2(static_cast<float>(b.xoff), static_cast<float>(-b.yoff - b.height)) * perLine;
      g.boxMax = glm::vec2(static_cast<float>(b.xoff + b.width), static_cast<float>(-b.yoff)) * perLine;
      g.uvMin = glm::vec2(origins[k]) / glm::vec2(_size);
      g.uvMax = glm::vec2(origins[k] + glm::ivec2(b.width, b.height)) / glm::vec2(_size);
    }
    _font.AddGlyph(chars[k], g);
  }
  // Kerning depends on order, so both (a, b) and (b, a) are asked for; zero pairs are not stored.
  for (std::size_t a = 0; a < chars.size(); ++a) {
    if (baked[a].glyphIndex == 0) continue;
    for (std::size_t b = 0; b < chars.size(); ++b) {
      if (baked[b].glyphIndex == 0) continue;
      const int kern = stbtt_GetGlyphKernAdvance(&info, baked[a].glyphIndex, baked[b].glyphIndex);
      if (kern != 0) _font.SetKerning(chars[a], chars[b], static_cast<float>(kern) * scale * perLine);
    }
  }
  return true;
}

}  // namespace platform::gles3
