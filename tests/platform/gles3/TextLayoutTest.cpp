/*
 * Checks text layout with a fake monospace font whose numbers are easy to work out: a character
 * advances half the font size and a line is as tall as the font size. Each test fills in a text
 * box, passes it with a string to the layout call, and compares the resulting glyph positions,
 * block bounds, line count and final font size. Y grows upwards, so later lines have smaller y.
 * The tests share only the font, which is built once and not changed.
 */
#include "platform/gles3/TextLayout.h"

#include <gtest/gtest.h>

#include "FakeFont.h"

namespace {

using engine::TextAlignment;
using platform::gles3::LayoutText;
using platform::gles3::TextBox;
using platform::gles3::TextLayout;

const platform::gles3::Font& Mono() {
  static const platform::gles3::Font font = testing_gles3::MonospaceFont();
  return font;
}

// Centres the text unless told otherwise, so tests about size or wrapping can leave the alignment
// out.
TextBox Box(float fontSize, glm::vec2 min, glm::vec2 size, TextAlignment a = TextAlignment::Center) {
  TextBox b;
  b.fontSize = fontSize;
  b.rectMin = min;
  b.rectSize = size;
  b.alignment = a;
  return b;
}

TEST(TextLayout, NewlinesBreakLinesOneLineHeightApart) {
  // Two lines of 10-unit text in a roomy box, top-left: the baselines sit 8 and 18 below the top.
  const TextLayout t = LayoutText(Mono(), "ab\ncde", Box(10, {0, 0}, {100, 100}, TextAlignment::TopLeft));
  ASSERT_EQ(t.lines, 2);
  // Five glyphs for six characters: the newline ends a line but makes no glyph, so index 2 is the
  // "c" that starts the second line.
  ASSERT_EQ(t.glyphs.size(), 5u);
  EXPECT_FLOAT_EQ(t.glyphs[0].min.y, 92.0f);
  EXPECT_FLOAT_EQ(t.glyphs[2].min.y, 82.0f);
  EXPECT_FLOAT_EQ(t.glyphs[2].min.x, 0.0f);
  EXPECT_FLOAT_EQ(t.glyphs[4].min.x, 10.0f);
  // The block is as wide as its longest line, three characters of 5, and as tall as both lines
  // together.
  EXPECT_FLOAT_EQ(t.blockMax.x - t.blockMin.x, 15.0f);
  EXPECT_FLOAT_EQ(t.blockMax.y - t.blockMin.y, 20.0f);
}

TEST(TextLayout, EmptyLinesKeepTheirHeightAndCarriageReturnsVanish) {
  const TextLayout t = LayoutText(Mono(), "a\r\n\nb", Box(10, {0, 0}, {100, 100}, TextAlignment::TopLeft));
  EXPECT_EQ(t.lines, 3);
  ASSERT_EQ(t.glyphs.size(), 2u);
  // The lines are "a", an empty one and "b", so the two baselines are two line heights of 10
  // apart.
  EXPECT_FLOAT_EQ(t.glyphs[0].min.y - t.glyphs[1].min.y, 20.0f);
}

TEST(TextLayout, NineAlignmentsPlaceTheBlockInTheRectangle) {
  // "abcd" at 10: a block 20 wide and 10 tall in a 100 x 60 box from (-50, -30).
  struct Case {
    TextAlignment alignment;
    glm::vec2 blockMin;
  };
  // The box spans -50 to 50 across and -30 to 30 up. A top block therefore starts at 30 - 10 = 20,
  // a right one at 50 - 20 = 30, and a centred one at -10 and -5.
  const Case cases[] = {
      {TextAlignment::TopLeft, {-50, 20}},   {TextAlignment::Top, {-10, 20}},    {TextAlignment::TopRight, {30, 20}},
      {TextAlignment::Left, {-50, -5}},      {TextAlignment::Center, {-10, -5}}, {TextAlignment::Right, {30, -5}},
      {TextAlignment::BottomLeft, {-50, -30}}, {TextAlignment::Bottom, {-10, -30}}, {TextAlignment::BottomRight, {30, -30}},
  };
  for (const Case& c : cases) {
    const TextLayout t = LayoutText(Mono(), "abcd", Box(10, {-50, -30}, {100, 60}, c.alignment));
    SCOPED_TRACE(static_cast<int>(c.alignment));
    EXPECT_FLOAT_EQ(t.blockMin.x, c.blockMin.x);
    EXPECT_FLOAT_EQ(t.blockMin.y, c.blockMin.y);
    EXPECT_FLOAT_EQ(t.blockMax.x, c.blockMin.x + 20.0f);
    EXPECT_FLOAT_EQ(t.fontSize, 10.0f);
  }
}

TEST(TextLayout, EachLineIsAlignedOnItsOwn) {
  const TextLayout t = LayoutText(Mono(), "a\nbbb", Box(10, {0, 0}, {100, 100}, TextAlignment::Right));
  ASSERT_EQ(t.glyphs.size(), 4u);
  EXPECT_FLOAT_EQ(t.glyphs[0].max.x, 100.0f);
  EXPECT_FLOAT_EQ(t.glyphs[0].min.x, 95.0f);
  // "bbb" is 15 wide and starts at 85, while the lone "a" starts at 95. Had the block been moved
  // as a whole, both lines would have started at 85.
  EXPECT_FLOAT_EQ(t.glyphs[1].min.x, 85.0f);
}

TEST(TextLayout, KerningMovesTheNextGlyph) {
  const TextLayout t = LayoutText(Mono(), "AVA", Box(10, {0, 0}, {100, 100}, TextAlignment::TopLeft));
  ASSERT_EQ(t.glyphs.size(), 3u);
  // The plain advance is 5, and the A-V pair pulls the V back by 1. V-A has no kerning in this
  // font, so the last glyph is a full 5 further on, at 9.
  EXPECT_FLOAT_EQ(t.glyphs[1].min.x, 4.0f);
  EXPECT_FLOAT_EQ(t.glyphs[2].min.x, 9.0f);
}

TEST(TextLayout, TooWideTextShrinksToFitDownToHalfSize) {
  struct Case {
    const char* text;
    float boxWidth;
    float expectedSize;
  };
  // A character is 10 wide at size 20, and the size scales by box width over text width: 14
  // characters are 140 wide, so 20 * 80 / 140 = 11.43. Thirty characters would need about 5.3,
  // which is below the floor of half the size, so they stay at 10 and run 150 wide in a box of 80.
  const Case cases[] = {
      {"12345678", 100, 20},    // 80 wide at 20: fits as it is
      {"1234567890", 80, 16},   // 100 wide: shrunk to 80
      {"12345678901234", 80, 11.4285717f},
      {"123456789012345678901234567890", 80, 10},  // would need a third: half size, overflowing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextLayout t = LayoutText(Mono(), c.text, Box(20, {0, 0}, {c.boxWidth, 30}));
    EXPECT_FLOAT_EQ(t.fontSize, c.expectedSize);
    EXPECT_EQ(t.lines, 1);
  }
}

TEST(TextLayout, ShrunkTextStaysCentredInItsBox) {
  const TextLayout t = LayoutText(Mono(), "1234567890", Box(20, {-40, -15}, {80, 30}));
  // At the shrunken size of 16 the ten characters are exactly 80 wide, so the block must meet both
  // sides of the box. Placing it by its width at size 20 would shift it.
  EXPECT_NEAR(t.blockMin.x, -40.0f, 1e-4f);
  EXPECT_NEAR(t.blockMax.x, 40.0f, 1e-4f);
  // A sum of zero means that the block is centred on y = 0, whatever its height.
  EXPECT_NEAR(t.blockMin.y + t.blockMax.y, 0.0f, 1e-4f);
}

TEST(TextLayout, TooManyLinesForTheHeightShrinkToo) {
  const TextLayout t = LayoutText(Mono(), "a\nb\nc", Box(20, {0, 0}, {100, 40}));
  // Three lines of 20 need 60 units and have 40, so the size becomes 20 * 40 / 60, still above the
  // floor of 10.
  EXPECT_FLOAT_EQ(t.fontSize, 40.0f / 3.0f);
}

TEST(TextLayout, TrailingEmptyLinesPushTheTextUpWithoutShrinkingIt) {
  // "Upgrade\n\n": three lines of 10 centred in a box 20 tall; only the first has anything.
  const TextLayout t = LayoutText(Mono(), "abc\n\n", Box(10, {0, 0}, {100, 20}));
  EXPECT_FLOAT_EQ(t.fontSize, 10.0f);
  EXPECT_EQ(t.lines, 3);
  // The box is centred on y = 10 and the block is 30 tall, so it reaches from -5 to 25. The empty
  // lines count towards the block, which lifts the text, but not towards the fit.
  EXPECT_FLOAT_EQ(t.blockMax.y, 25.0f);
}

TEST(TextLayout, WrapsAtSpacesWhenTheBoxHasRoomForMoreLines) {
  // 13 characters: 130 wide at 20 in a 100-wide box 60 tall: two lines at full size fit.
  const TextLayout t = LayoutText(Mono(), "aaaa bbbb ccc", Box(20, {0, 0}, {100, 60}, TextAlignment::TopLeft));
  EXPECT_FLOAT_EQ(t.fontSize, 20.0f);
  EXPECT_EQ(t.lines, 2);
  // The two spaces make no glyphs, so 13 characters give 11. "aaaa bbbb" fills the first line with
  // 90 of the 100 units, which makes index 8 the first "c".
  ASSERT_EQ(t.glyphs.size(), 11u);
  EXPECT_FLOAT_EQ(t.glyphs[8].min.x, 0.0f);  // "ccc" starts the second line
  EXPECT_LE(t.blockMax.x, 100.0f);
}

TEST(TextLayout, PrefersShrinkingOneLineToWrappingIntoARectOneLineTall) {
  // "12.5k $" is 70 wide at 20 in a 60 x 30 box: no room for a second line, so it shrinks.
  const TextLayout t = LayoutText(Mono(), "12.5k $", Box(20, {0, 0}, {60, 30}));
  EXPECT_EQ(t.lines, 1);
  EXPECT_NEAR(t.fontSize, 20.0f * 60.0f / 70.0f, 1e-4f);
}

TEST(TextLayout, AtAPointTheAlignmentSaysWhichSideOfIt) {
  // The box is given no position or size, so the text is placed about the origin.
  TextBox point;
  point.fontSize = 2.0f;
  point.alignment = TextAlignment::Center;
  const TextLayout centred = LayoutText(Mono(), "23", point);
  EXPECT_FLOAT_EQ(centred.blockMin.x, -1.0f);
  EXPECT_FLOAT_EQ(centred.blockMax.y, 1.0f);
  point.alignment = TextAlignment::BottomLeft;
  const TextLayout corner = LayoutText(Mono(), "23", point);
  EXPECT_FLOAT_EQ(corner.blockMin.x, 0.0f);
  EXPECT_FLOAT_EQ(corner.blockMin.y, 0.0f);
  // A box without a size must not trigger shrinking to fit, or the text would lose its size here.
  EXPECT_FLOAT_EQ(corner.fontSize, 2.0f);
}

TEST(TextLayout, Utf8DecodesAndUnknownCharactersFallBack) {
  // The two-byte form keeps 5 bits of the first byte and 6 of the second: C3 97 gives 3 * 64 + 23
  // = 215, which is U+00D7.
  EXPECT_EQ(platform::gles3::DecodeUtf8("3\xC3\x97 \xE2\x80\xA6"), std::u32string(U"3\u00D7 \u2026"));
  // The bad byte and the sequence cut off by the end of the text each become a single U+FFFD, and
  // decoding goes on with the "b" in between. The literal is split because "\xFFb" would be read
  // as one longer hex escape.
  EXPECT_EQ(platform::gles3::DecodeUtf8("a\xFF" "b\xE2\x80"), std::u32string(U"a\uFFFDb\uFFFD"));
  // The fake font has no "×": it is set as '?', one advance wide.
  const TextLayout t = LayoutText(Mono(), "2\xC3\x97", Box(10, {0, 0}, {100, 100}, TextAlignment::TopLeft));
  ASSERT_EQ(t.glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(t.glyphs[1].min.x, 5.0f);
}

}  // namespace
