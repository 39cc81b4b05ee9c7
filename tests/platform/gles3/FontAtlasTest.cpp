/*
 * Bakes an installed DejaVu font into a distance-field atlas and checks its glyphs, field values,
 * kerning and measured widths. The baked atlas is made once and shared by the tests that need a
 * font, which are skipped when there is none; the test of bad input runs regardless.
 */
#include "platform/gles3/FontAtlas.h"

#include <gtest/gtest.h>

#include "platform/gles3/TextLayout.h"

namespace {

using platform::gles3::FontAtlas;

/// The system's DejaVu font baked once; null when none is installed.
const FontAtlas* Baked() {
  // The static result is computed on first use, and a failure is remembered as null, so neither
  // the search nor the baking is repeated.
  static const std::unique_ptr<FontAtlas> atlas = []() -> std::unique_ptr<FontAtlas> {
    const auto file = FontAtlas::FindDefaultFont();
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!file || !FontAtlas::ReadFile(*file, bytes, error)) return nullptr;
    auto a = std::make_unique<FontAtlas>();
    if (!a->Bake(std::move(bytes), true, error)) return nullptr;
    return a;
  }();
  return atlas.get();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper the test itself would carry on with a null atlas.
#define REQUIRE_FONT()                                                        \
  if (Baked() == nullptr) GTEST_SKIP() << "no DejaVu font (fonts-dejavu-core)"

std::uint8_t Field(const FontAtlas& a, glm::vec2 uv) {
  // Scales the 0 to 1 coordinates to pixels and drops the fraction. The pixel's index is then its
  // row times the width plus its column.
  const glm::ivec2 p = glm::ivec2(uv * glm::vec2(a.Size()));
  return a.Pixels()[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(a.Size().x) + static_cast<std::size_t>(p.x)];
}

TEST(FontAtlas, BakesEveryCharacterOfTheCharset) {
  REQUIRE_FONT();
  const platform::gles3::Font& font = Baked()->GetFont();
  for (char32_t c : FontAtlas::Charset()) {
    ASSERT_TRUE(font.Has(c)) << static_cast<std::uint32_t>(c);
    const platform::gles3::Glyph* g = font.Find(c);
    EXPECT_GT(g->advance, 0.0f);
    // The space has an advance but nothing to draw.
    EXPECT_EQ(g->HasBox(), c != U' ');
  }
  EXPECT_GT(font.Ascent(), 0.6f);
  EXPECT_LT(font.Ascent(), 0.9f);
  EXPECT_FLOAT_EQ(font.SdfPixelsPerLine(), FontAtlas::kLineHeightPixels);
}

TEST(FontAtlas, TheFieldIsInsideOnStrokesAndOutsideAroundThem) {
  REQUIRE_FONT();
  const platform::gles3::Glyph* dot = Baked()->GetFont().Find(U'.');
  const platform::gles3::Glyph* bar = Baked()->GetFont().Find(U'l');
  // Each glyph's box is its shape plus the field's padding: outside at the box's corner, inside
  // at the middle of a dot and of the stem of an "l".
  EXPECT_LT(Field(*Baked(), dot->uvMin), 20);
  EXPECT_GT(Field(*Baked(), (dot->uvMin + dot->uvMax) * 0.5f), 160);
  EXPECT_GT(Field(*Baked(), (bar->uvMin + bar->uvMax) * 0.5f), 160);
  // The padding converted from atlas pixels to lines, the unit of the glyph boxes.
  const float padding = FontAtlas::kSpreadPixels / FontAtlas::kLineHeightPixels;
  EXPECT_NEAR(bar->boxMin.y, -padding, 0.05f);  // the stem stands on the baseline
}

TEST(FontAtlas, KernsAndMeasuresLikeTheFont) {
  REQUIRE_FONT();
  const platform::gles3::Font& font = Baked()->GetFont();
  EXPECT_LT(font.Kerning(U'A', U'V'), 0.0f);
  EXPECT_EQ(font.Kerning(U'1', U'1'), 0.0f);
  platform::gles3::TextBox box;
  box.fontSize = 64.0f;
  const auto narrow = platform::gles3::LayoutText(font, "0/sec", box);
  const auto wide = platform::gles3::LayoutText(font, "10.5k/sec", box);
  EXPECT_GT(wide.blockMax.x - wide.blockMin.x, narrow.blockMax.x - narrow.blockMin.x);
  EXPECT_EQ(narrow.glyphs.size(), 5u);
}

TEST(FontAtlas, RejectsBytesThatAreNoFont) {
  FontAtlas a;
  std::string error;
  EXPECT_FALSE(a.Bake({1, 2, 3, 4, 5, 6, 7, 8}, true, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(a.Bake({}, true, error));
  // A file cut short: the table directory promises more than is there.
  std::vector<std::uint8_t> truncated = {0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 'c', 'm', 'a', 'p'};
  // The fifth and sixth bytes announce 9 tables. With 12 bytes of header and 16 per entry the
  // directory alone needs 156 bytes, but only 16 are given.
  EXPECT_FALSE(a.Bake(truncated, true, error));
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(FontAtlas::ReadFile("/nonexistent/font.ttf", bytes, error));
}

}  // namespace
