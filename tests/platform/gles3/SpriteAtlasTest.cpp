/*
 * Checks the sprite atlas by reading back its frames and pixels, then the rasteriser and the mip
 * chain on tiny inputs worked out by hand. The atlas tests share one atlas, baked from the town
 * sprite art on first use and never changed, so they can run in any order. Names lead to frames,
 * frames give sizes and borders, and pixel reads confirm what was painted. The raster and mip
 * tests build their own data and do not touch the atlas.
 */
#include "platform/gles3/SpriteAtlas.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gles3/MipChain.h"
#include "platform/gles3/Raster.h"
#include "platform/gles3/SpriteArt.h"

namespace {

using platform::gles3::SpriteAtlas;

// The function-local static is built on the first call and reused after that, so the sprites are
// painted once for the whole test program.
const SpriteAtlas& Town() {
  static const SpriteAtlas atlas = SpriteAtlas::Build(platform::gles3::TownSprites());
  return atlas;
}

int Alpha(const char* sprite, int x, int y) { return Town().SpritePixel(sprite, x, y).w; }

/// Every sprite name the town scene and its library give an image, plus those the game's code
/// switches to.
std::set<std::string> SceneSpriteNames() {
  std::stringstream text;
  for (const char* file : {"/scenes/Town.json", "/scenes/TownLibrary.json"}) {
    std::ifstream in(std::string(TOWN_ASSET_DIR) + file);
    // A file that cannot be opened adds no text here and raises no error; the name count in the
    // first test is what catches it.
    text << in.rdbuf();
  }
  const std::string s = text.str();
  std::set<std::string> names;
  // The pattern wants exactly one space after the colon and at least one letter or digit, so an
  // empty "sprite" value is skipped and never reaches the set.
  const std::regex sprite("\"sprite\": \"([a-zA-Z0-9]+)\"");
  // The matches point into `s`, so it has to be a named string that outlives the loop, not the
  // temporary that `text.str()` returns.
  for (auto it = std::sregex_iterator(s.begin(), s.end(), sprite); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  for (const char* extra : {"buttonGrey", "buttonGreen", "handUp", "handDown", "van0", "van1", "van2", "van3", "van4",
                            "van5", "van6"}) {
    names.insert(extra);
  }
  return names;
}

TEST(SpriteAtlas, HasEverySpriteTheTownNames) {
  const std::set<std::string> names = SceneSpriteNames();
  // The 11 names added in code cannot pass this alone, so it fails if the scene files were not
  // found or the pattern stopped matching.
  ASSERT_GT(names.size(), 20u);
  for (const std::string& name : names) EXPECT_NE(Town().Find(name), nullptr) << name;
  EXPECT_EQ(Town().Find(""), nullptr);
  EXPECT_EQ(Town().Find("noSuchSprite"), nullptr);
}

TEST(SpriteAtlas, ShapesAreOpaqueAndTransparentWhereTheyMustBe) {
  struct Probe {
    const char* sprite;
    int x, y;
    bool opaque;
  };
  const Probe probes[] = {
      {"panel", 48, 48, true},         {"panel", 1, 1, false},         {"panel", 48, 2, true},
      {"panelOutline", 48, 48, false}, {"panelOutline", 3, 48, true},  {"panelRound", 64, 64, true},
      {"panelRound", 4, 4, false},     {"coin", 64, 64, true},         {"coin", 3, 3, false},
      {"star", 64, 60, true},          {"star", 37, 96, false},        {"star", 64, 118, true},
      {"bubble", 191, 14, true},       {"bubble", 12, 10, false},      {"bubble", 195, 100, true},
      {"question", 64, 24, true},      {"question", 64, 84, false},    {"question", 64, 62, true},
      {"buttonHouse", 64, 64, true},   {"buttonHouse", 2, 2, false},   {"crown", 64, 27, true},
      {"crown", 26, 100, false},       {"iconUpgrade", 48, 30, true},  {"iconUpgrade", 10, 80, false},
      {"van0", 60, 80, true},          {"van0", 155, 110, false},      {"handUp", 72, 130, true},
      {"handUp", 10, 150, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::string(p.sprite) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    // Opaque probes must sit clear of the anti-aliased edge to read exactly 255. Clear probes may
    // hold a trace of edge coverage, up to 31 of 255.
    if (p.opaque) {
      EXPECT_EQ(Alpha(p.sprite, p.x, p.y), 255);
    } else {
      EXPECT_LT(Alpha(p.sprite, p.x, p.y), 32);
    }
  }
}

TEST(SpriteAtlas, TintableSpritesAreWhiteAndGoldIsGold) {
  for (const char* white : {"panel", "panelOutline", "panelRound", "bubble", "question"}) {
    SCOPED_TRACE(white);
    const platform::gles3::SpriteFrame* f = Town().Find(white);
    ASSERT_NE(f, nullptr);
    int x = f->pixels.x / 2, y = f->pixels.y / 2;
    // The default sample point is the middle of the sprite, but the outline is hollow there, so it
    // is read on its left edge instead. The question mark is read at y 24, a point the probe table
    // also expects to be opaque.
    if (std::string(white) == "panelOutline") x = 3;
    if (std::string(white) == "question") y = 24;
    EXPECT_EQ(Town().SpritePixel(white, x, y), glm::u8vec4(255));
  }
  const glm::u8vec4 coin = Town().SpritePixel("coin", 40, 90);
  EXPECT_GT(coin.x, coin.y);
  // The bytes are promoted to int before the addition, so `coin.z + 60` cannot wrap round at 255.
  EXPECT_GT(coin.y, coin.z + 60);
}

// With premultiplied alpha no colour channel can exceed the alpha. Half-transparent white is
// stored as (128, 128, 128, 128); the plain form (255, 255, 255, 128) would fail. ASSERT stops at
// the first bad pixel instead of reporting thousands.
TEST(SpriteAtlas, PixelsArePremultiplied) {
  const auto& rgba = Town().Rgba();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_LE(rgba[i + 0], rgba[i + 3]) << "pixel " << i / 4;
    ASSERT_LE(rgba[i + 1], rgba[i + 3]) << "pixel " << i / 4;
    ASSERT_LE(rgba[i + 2], rgba[i + 3]) << "pixel " << i / 4;
  }
}

TEST(SpriteAtlas, SlicedSpritesStretchWithoutChangingAlongTheirMiddle) {
  // Between the borders every row is one colour, so stretching the middle column keeps the
  // corners and edges exactly as painted.
  for (const std::string& name : Town().Names()) {
    const platform::gles3::SpriteFrame* f = Town().Find(name);
    if (!f->Sliced()) continue;
    SCOPED_TRACE(name);
    // `border.x` is the left border and `border.z` the right one, so [left, right) is the part
    // that stretches. A sprite 100 wide with borders of 20 has its columns 21 to 79 compared with
    // column 20.
    const int left = static_cast<int>(f->border.x), right = f->pixels.x - static_cast<int>(f->border.z);
    // Without this, borders that meet would leave the column loop empty and the test would pass
    // having compared nothing.
    ASSERT_LT(left, right);
    for (int y = 0; y < f->pixels.y; ++y) {
      const glm::u8vec4 first = Town().SpritePixel(name, left, y);
      for (int x = left + 1; x < right; ++x) ASSERT_EQ(Town().SpritePixel(name, x, y), first) << "row " << y << " x " << x;
    }
  }
}

TEST(SpriteAtlas, EachVanLevelHasItsOwnColourAndTheHandPresses) {
  std::set<std::uint32_t> colours;
  for (int level = 0; level < 6; ++level) {
    const glm::u8vec4 p = Town().SpritePixel("van" + std::to_string(level), 60, 80);
    // Packs red, green and blue into one integer so that the set can compare colours; alpha is
    // left out. Six entries at the end mean that no two levels match.
    colours.insert(static_cast<std::uint32_t>(p.x) << 16 | static_cast<std::uint32_t>(p.y) << 8 | p.z);
  }
  EXPECT_EQ(colours.size(), 6u);
  int differing = 0;
  for (int y = 0; y < 160; y += 4) {
    // Samples a 40 x 40 grid, 1600 points, adding one for each that differs. More than 50 must, so
    // a few changed edge pixels are not enough.
    for (int x = 0; x < 160; x += 4) differing += Town().SpritePixel("handUp", x, y) != Town().SpritePixel("handDown", x, y);
  }
  EXPECT_GT(differing, 50);
}

TEST(SpriteAtlas, PacksWithoutOverlapOnAlignedOrigins) {
  std::vector<const platform::gles3::SpriteFrame*> frames;
  for (const std::string& name : Town().Names()) frames.push_back(Town().Find(name));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& a = *frames[i];
    EXPECT_EQ(a.origin.x % SpriteAtlas::kAlign, 0);
    EXPECT_EQ(a.origin.y % SpriteAtlas::kAlign, 0);
    EXPECT_LE(a.origin.x + a.pixels.x, Town().Size().x);
    EXPECT_LE(a.origin.y + a.pixels.y, Town().Size().y);
    for (std::size_t k = i + 1; k < frames.size(); ++k) {
      const auto& b = *frames[k];
      // Two frames are apart if, on at least one axis, one ends a full padding before the other
      // begins. The gap keeps filtered sampling at a sprite's edge from picking up its neighbour.
      const bool apart = a.origin.x + a.pixels.x + SpriteAtlas::kPadding <= b.origin.x ||
                         b.origin.x + b.pixels.x + SpriteAtlas::kPadding <= a.origin.x ||
                         a.origin.y + a.pixels.y + SpriteAtlas::kPadding <= b.origin.y ||
                         b.origin.y + b.pixels.y + SpriteAtlas::kPadding <= a.origin.y;
      EXPECT_TRUE(apart) << i << " and " << k;
    }
  }
  const auto& white = Town().White();
  // Scaling the middle of the UV rectangle by the atlas size gives a texel position, which the
  // next statement turns into a byte offset: rows of `Size().x` texels, four bytes each.
  const glm::ivec2 centre = glm::ivec2((white.uvMin + white.uvMax) * 0.5f * glm::vec2(Town().Size()));
  const std::size_t at = (static_cast<std::size_t>(centre.y) * static_cast<std::size_t>(Town().Size().x) +
                          static_cast<std::size_t>(centre.x)) * 4;
  EXPECT_EQ(Town().Rgba()[at + 3], 255);
  EXPECT_EQ(Town().Rgba()[at + 0], 255);
}

TEST(Raster, EdgesAreAntiAliasedFromTheDistance) {
  platform::gles3::Raster r(8, 8);
  r.Fill(platform::gles3::Shape::Box({0, 0}, {4, 8}), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(r.At(3, 4), glm::vec4(1, 0, 0, 1));  // centre 0.5 inside the edge: covered
  EXPECT_EQ(r.At(4, 4), glm::vec4(0.0f));        // centre 0.5 outside: clear
  // Pixel 4 is still clear after the first fill, so what is read next comes from this
  // half-covering blue alone.
  r.Fill(platform::gles3::Shape::Box({0, 0}, {4.5f, 8}), glm::vec4(0, 0, 1, 1));
  EXPECT_FLOAT_EQ(r.At(4, 4).w, 0.5f);  // the edge through the centre: half covered
  // Blue is 0.5 and not 1 because the raster holds premultiplied colour: full blue times half
  // coverage.
  EXPECT_FLOAT_EQ(r.At(4, 4).z, 0.5f);
  // The digits run red, green, blue, alpha, each divided by 255. Red stays 1.0 beside an alpha of
  // 128/255, so `Hex` does not premultiply.
  EXPECT_EQ(platform::gles3::Hex("#FF800080"), glm::vec4(1.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f));
}

}  // namespace

namespace {

TEST(MipChain, EachLevelAveragesTwoByTwoAndStopsAtOnePixel) {
  // A 4 x 2 two-channel image: left half (10, 200), right half (30, 0).
  const std::vector<std::uint8_t> base = {10, 200, 10, 200, 30, 0, 30, 0, 10, 200, 10, 200, 30, 0, 30, 0};
  // The arguments are the pixels, their size, the channels per pixel and the most levels to make.
  // The chain leaves out the base image, so its first entry is already half size.
  const auto chain = platform::gles3::MakeMipChain(base, {4, 2}, 2, 5);
  ASSERT_EQ(chain.size(), 1u);  // 2 x 1 cannot halve again in both directions
  EXPECT_EQ(chain[0].size, glm::ivec2(2, 1));
  EXPECT_EQ(chain[0].pixels, (std::vector<std::uint8_t>{10, 200, 30, 0}));
  // Here the limit ends the chain, not the size: 16 halves to 8, 4 and 2, and a fourth level would
  // still have been possible.
  const auto square = platform::gles3::MakeMipChain(std::vector<std::uint8_t>(16 * 16, 255), {16, 16}, 1, 3);
  ASSERT_EQ(square.size(), 3u);
  EXPECT_EQ(square[2].size, glm::ivec2(2, 2));
  // Four values of 255 add up to 1020, so the sum needs more than a byte before it is divided, or
  // white would darken from level to level.
  EXPECT_EQ(square[2].pixels, std::vector<std::uint8_t>(4, 255));
}

}  // namespace
