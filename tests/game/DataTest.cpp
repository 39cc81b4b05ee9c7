/*
 * Pins down the text form of the two saved records and what their parsers accept. Records are
 * built with chained setters, written with GetData and compared as whole strings, so key order,
 * number format and the null for an absent array all count. Parse goes the other way and returns
 * an optional: empty for text it refuses, otherwise a record in which fields the text does not
 * name keep their defaults.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/core/Data.h"

namespace {

using game::GameData;
using game::UnitData;

TEST(GameData, WritesTheStoredFormByteForByte) {
  const GameData d = GameData().SetMoney(12.5).SetStars(3).SetCentralObjectLevel(1).SetSegmentsLevel(
      std::vector<std::int32_t>{2, 1, 0, 0, 0});
  EXPECT_EQ(d.GetData(), R"({"money":12.5,"stars":3,"centralObjectLevel":1,"segmentsLevels":[2,1,0,0,0],"starsInTown":0})");
  EXPECT_EQ(GameData().GetData(), R"({"money":0.0,"stars":0,"centralObjectLevel":0,"segmentsLevels":null,"starsInTown":0})");
}

TEST(UnitData, WritesTheStoredFormByteForByte) {
  EXPECT_EQ(UnitData().SetPosition(0.25).SetLevel(3).GetData(), R"({"position":0.25,"level":3})");
  // A whole position keeps its ".0" while a whole level has none, since one is a floating-point
  // field and the other an integer.
  EXPECT_EQ(UnitData().SetPosition(1).SetLevel(0).GetData(), R"({"position":1.0,"level":0})");
}

TEST(GameData, StoredMoneyNumberForms) {
  struct Case {
    double money;
    const char* text;
  };
  // 1e15 takes the exponent form while 123456789012345, one digit shorter, stays plain. 0.1 + 0.2
  // needs all 17 digits to read back as the same double.
  const Case cases[] = {
      {15.0, "15.0"},
      {12.5, "12.5"},
      {1e15, "1E+15"},
      {1e-5, "1E-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-250.0, "-250.0"},
      {-0.75, "-0.75"},
      {123456789012345.0, "123456789012345.0"},
      {1.5e300, "1.5E+300"},
  };
  for (const Case& c : cases) {
    const std::string json = GameData().SetMoney(c.money).GetData();
    EXPECT_EQ(json, std::string(R"({"money":)") + c.text + R"(,"stars":0,"centralObjectLevel":0,"segmentsLevels":null,"starsInTown":0})")
        << c.money;
    const std::optional<GameData> back = GameData::Parse(json);
    ASSERT_TRUE(back.has_value()) << json;
    // Compared exactly, not nearly: saving and loading must not shift an amount by even the last
    // digit.
    EXPECT_EQ(back->money, c.money) << json;
  }
}

TEST(GameData, NonFiniteMoneyStillWritesReadableJson) {
  // JSON has no spelling for NaN or infinity, so the text must still parse and give a finite
  // amount; which amount is left open.
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    const std::optional<GameData> back = GameData::Parse(GameData().SetMoney(v).GetData());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(std::isfinite(back->money));
  }
}

TEST(GameData, ReadsByNameKeepingDefaultsAndIgnoringOthers) {
  // The keys come in another order than GetData writes them, money has no fraction part, and an
  // unknown key sits in between.
  const auto withExtra = GameData::Parse(R"({"stars":7,"money":3,"colour":"red","segmentsLevels":[1,2]})");
  ASSERT_TRUE(withExtra);
  EXPECT_EQ(withExtra->money, 3.0);
  EXPECT_EQ(withExtra->stars, 7);
  EXPECT_EQ(withExtra->centralObjectLevel, 0);
  EXPECT_EQ(withExtra->segmentsLevels, (std::vector<std::int32_t>{1, 2}));

  const auto noArray = GameData::Parse(R"({"money":1E+15,"stars":1,"centralObjectLevel":2})");
  ASSERT_TRUE(noArray);
  EXPECT_EQ(noArray->money, 1e15);
  EXPECT_FALSE(noArray->segmentsLevels.has_value());

  const auto nullArray = GameData::Parse(R"({"segmentsLevels":null,"starsInTown":0})");
  ASSERT_TRUE(nullArray);
  EXPECT_FALSE(nullArray->segmentsLevels.has_value());
}

TEST(GameData, NumbersPastTheirRangeReadAsTheNearestEnd) {
  struct Case {
    const char* text;
    double money;
    std::int32_t stars;
  };
  // Overflow keeps its sign and stops at the largest finite double, while 1e-999 underflows to 0.
  // The "1e999" inside a string value must not upset the reading of the real number before it.
  const double top = std::numeric_limits<double>::max();
  const Case cases[] = {
      {R"({"money":1e999,"stars":1})", top, 1},
      {R"({"money":-12.5E+400,"stars":1})", -top, 1},
      {R"({"money":1e-999,"stars":1})", 0.0, 1},
      {R"({"money":2,"stars":99999999999})", 2.0, std::numeric_limits<std::int32_t>::max()},
      {R"({"money":2,"stars":-99999999999})", 2.0, std::numeric_limits<std::int32_t>::min()},
      {R"({"money":2,"stars":1e999,"colour":"1e999"})", 2.0, std::numeric_limits<std::int32_t>::max()},
      {R"({"money":2,"stars":-1e30})", 2.0, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) {
    const std::optional<GameData> d = GameData::Parse(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->money, c.money) << c.text;
    EXPECT_EQ(d->stars, c.stars) << c.text;
  }
  EXPECT_EQ(GameData::Parse(R"({"starsInTown":4})")->starsInTown, 4);
  EXPECT_EQ(UnitData::Parse(R"({"level":1e999})")->level, std::numeric_limits<std::int32_t>::max());
}

TEST(GameData, RejectsTextThatIsNotARecord) {
  // One bad value refuses the whole record. The cut-off 1e999 checks that handling an out-of-range
  // number does not hide the missing brace, and 1e999.5 that such a number must still be well
  // formed.
  for (const char* text : {"", "not json", "[1,2]", "{\"money\":\"lots\"}", "{\"stars\":1.5}",
                           "{\"segmentsLevels\":[1,\"a\"]}", "{\"money\":1", "{\"money\":1e999", "{\"money\":01}", "{\"stars\":1e999.5}",
                           "{\"segmentsLevels\":3}"}) {
    EXPECT_FALSE(GameData::Parse(text).has_value()) << text;
  }
}

TEST(UnitData, ReadsAndRejects) {
  const auto d = UnitData::Parse(R"({"level":4,"position":0.5,"extra":true})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->level, 4);
  EXPECT_EQ(d->position, 0.5);
  // An integer field takes 2.0 as 2, whereas 1.5 stars is refused above: only a real fraction is
  // an error.
  const auto integral = UnitData::Parse(R"({"position":1,"level":2.0})");
  ASSERT_TRUE(integral);
  EXPECT_EQ(integral->position, 1.0);
  EXPECT_EQ(integral->level, 2);
  EXPECT_FALSE(UnitData::Parse(R"({"position":"far"})"));
  EXPECT_FALSE(UnitData::Parse("{"));
}

}  // namespace
