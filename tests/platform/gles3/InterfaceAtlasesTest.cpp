/*
 * Checks that interface atlases survive being written to bytes and read back, and that the reader
 * turns down damaged bytes. The tests start from one in-memory fixture holding two sprites, a
 * distance-field font and the mip levels of both. One test compares the fields of a round trip,
 * one covers atlases whose font is absent, and one alters good bytes in several ways and expects
 * an error with the target left alone.
 */
#include "platform/gles3/InterfaceAtlases.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFont.h"
#include "platform/gles3/Raster.h"

namespace {

using platform::gles3::InterfaceAtlases;
using platform::gles3::ReadInterfaceAtlases;
using platform::gles3::WriteInterfaceAtlases;

// Compares representations, not values: 0.0f and -0.0f count as different, and a NaN matches an
// identical NaN, neither of which == would give.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Two sprites with soft edges, one sliced, and a font whose field runs through every byte
/// value.
InterfaceAtlases Sample() {
  InterfaceAtlases a;
  platform::gles3::SpriteRecipe box{"box", {40, 24}, {6, 6, 6, 6}, 2.0f, [](platform::gles3::Raster& r) {
    r.Fill(platform::gles3::Shape::Box({1, 1}, {39, 23}, 8), platform::gles3::Hex("#3A2A55C0"), 3.0f);
  }};
  // The empty border makes this the unsliced case, and its scale of 1 differs from the box's 2, so
  // mixing up the two sprites' records would show.
  platform::gles3::SpriteRecipe dot{"dot", {17, 17}, {}, 1.0f, [](platform::gles3::Raster& r) {
    r.Fill(platform::gles3::Shape::Circle({8.5f, 8.5f}, 7.3f), platform::gles3::Hex("#FFC83D"));
  }};
  a.sprites = platform::gles3::SpriteAtlas::Build({box, dot}, 128);
  platform::gles3::Font font = testing_gles3::MonospaceFont();
  font.SetSdf(64.0f, 14.0f);
  // Replaces the 0.8 set by MonospaceFont. 0.7734375 is 99/128, which a float holds exactly.
  font.SetAscent(0.7734375f);
  std::vector<std::uint8_t> field(64 * 8);
  // 37 is odd, so the low byte goes through all 256 values before repeating, and the 512 entries
  // hold each value twice. It starts 11, 48, 85, and i = 7 wraps from 270 to 14.
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = static_cast<std::uint8_t>(i * 37 + 11);
  a.font = platform::gles3::FontAtlas::FromBaked(font, {64, 8}, field);
  // Comes last because the levels are made from the sprite and font atlases set above.
  platform::gles3::MakeInterfaceMips(a);
  return a;
}

TEST(InterfaceAtlasesTest, AFileReadsBackToTheSameAtlasesBitForBit) {
  const InterfaceAtlases written = Sample();
  InterfaceAtlases read;
  std::string error;
  ASSERT_TRUE(ReadInterfaceAtlases(WriteInterfaceAtlases(written), read, error)) << error;

  EXPECT_EQ(read.sprites.Size(), written.sprites.Size());
  EXPECT_EQ(read.sprites.Rgba(), written.sprites.Rgba());
  EXPECT_EQ(read.sprites.Names(), written.sprites.Names());
  for (const std::string& name : written.sprites.Names()) {
    const auto& w = *written.sprites.Find(name);
    const auto& r = *read.sprites.Find(name);
    EXPECT_EQ(r.origin, w.origin) << name;
    EXPECT_EQ(r.pixels, w.pixels) << name;
    EXPECT_EQ(r.uvMin, w.uvMin) << name;
    EXPECT_EQ(r.uvMax, w.uvMax) << name;
    EXPECT_EQ(r.border, w.border) << name;
    EXPECT_TRUE(SameBits(r.pixelsPerUnit, w.pixelsPerUnit)) << name;
  }
  EXPECT_EQ(read.sprites.White().uvMin, written.sprites.White().uvMin);
  EXPECT_EQ(read.sprites.White().uvMax, written.sprites.White().uvMax);
  // The mip levels come with their atlases: two below the sprites, three below the 64x8 field.
  auto sameLevels = [](const std::vector<platform::gles3::MipLevel>& r, const std::vector<platform::gles3::MipLevel>& w) {
    ASSERT_EQ(r.size(), w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_EQ(r[i].size, w[i].size) << i;
      EXPECT_EQ(r[i].pixels, w[i].pixels) << i;
    }
  };
  // Fixed counts on the written side keep sameLevels from passing on two empty lists. Halving 64x8
  // gives 32x4, 16x2 and 8x1, where the height can halve no further.
  ASSERT_EQ(written.spriteMips.size(), 2u);
  EXPECT_EQ(written.spriteMips.back().size, written.sprites.Size() / 4);
  ASSERT_EQ(written.fontMips.size(), 3u);
  EXPECT_EQ(written.fontMips.back().size, glm::ivec2(8, 1));
  sameLevels(read.spriteMips, written.spriteMips);
  sameLevels(read.fontMips, written.fontMips);

  ASSERT_TRUE(read.font.has_value());
  EXPECT_EQ(read.font->Size(), written.font->Size());
  EXPECT_EQ(read.font->Pixels(), written.font->Pixels());
  const auto& wf = written.font->GetFont();
  const auto& rf = read.font->GetFont();
  EXPECT_TRUE(SameBits(rf.Ascent(), wf.Ascent()));
  EXPECT_TRUE(SameBits(rf.SdfPixelsPerLine(), wf.SdfPixelsPerLine()));
  EXPECT_TRUE(SameBits(rf.SdfSpread(), wf.SdfSpread()));
  EXPECT_EQ(rf.IsBold(), wf.IsBold());
  // Equal counts, plus finding every written glyph below, rule out extra glyphs as well as lost
  // ones.
  ASSERT_EQ(rf.Glyphs().size(), wf.Glyphs().size());
  for (const auto& [c, g] : wf.Glyphs()) {
    const auto* r = rf.Find(c);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBits(r->advance, g.advance));
    EXPECT_EQ(r->boxMin, g.boxMin);
    EXPECT_EQ(r->boxMax, g.boxMax);
    EXPECT_EQ(r->uvMin, g.uvMin);
    EXPECT_EQ(r->uvMax, g.uvMax);
  }
  EXPECT_EQ(rf.KerningPairs(), wf.KerningPairs());
  // Checked against the literal too, since two empty kerning tables would also compare equal.
  EXPECT_FLOAT_EQ(rf.Kerning(U'A', U'V'), -0.1f);
}

TEST(InterfaceAtlasesTest, AFileWithoutAFontKeepsWhyAndTheSameAtlasWritesTheSameBytes) {
  InterfaceAtlases a = Sample();
  // Only the font goes; fontMips keeps the levels Sample made, and reading must still succeed.
  a.font.reset();
  a.fontProblem = "no DejaVu Sans font in /nowhere";
  InterfaceAtlases read;
  std::string error;
  ASSERT_TRUE(ReadInterfaceAtlases(WriteInterfaceAtlases(a), read, error)) << error;
  EXPECT_FALSE(read.font.has_value());
  EXPECT_EQ(read.fontProblem, a.fontProblem);
  // The same atlases write the same file, whatever order their maps hold them in.
  EXPECT_EQ(WriteInterfaceAtlases(Sample()), WriteInterfaceAtlases(Sample()));
}

TEST(InterfaceAtlasesTest, DamagedFilesAreRefusedAndLeaveTheAtlasesAsTheyWere) {
  const std::vector<std::uint8_t> good = WriteInterfaceAtlases(Sample());
  // Keeps the first n bytes; n must not exceed good.size().
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  std::vector<std::uint8_t> otherVersion = good;
  otherVersion[3] ^= 0x01;
  std::vector<std::uint8_t> hugeSide = good;
  hugeSide[4] = 0xFF;  // the sprite atlas's width, past any atlas's
  hugeSide[7] = 0x7F;
  InterfaceAtlases oddLevel = Sample();
  // Level 1 grows from 16x2 to 17x2. At one byte per pixel that takes 34 bytes instead of 32,
  // hence the 2 added below: size and pixels still agree, and only the halving rule is broken.
  oddLevel.fontMips[1].size.x += 1;
  oddLevel.fontMips[1].pixels.resize(oddLevel.fontMips[1].pixels.size() + 2);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut inside the header", cut(6)},
      {"cut inside the sprite pixels", cut(good.size() / 2)},
      {"cut one byte short", cut(good.size() - 1)},
      {"a byte past the end", longer},
      {"another version", otherVersion},
      {"a side past any atlas", hugeSide},
      {"a mip level not half the one above", WriteInterfaceAtlases(oddLevel)},
  };
  for (const auto& c : cases) {
    // A fresh target for each case, with a marker that a reader storing results before it had
    // accepted the whole input could overwrite.
    InterfaceAtlases kept;
    kept.fontProblem = "untouched";
    std::string error;
    EXPECT_FALSE(ReadInterfaceAtlases(c.bytes, kept, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(kept.fontProblem, "untouched") << c.what;
  }
}

}  // namespace
