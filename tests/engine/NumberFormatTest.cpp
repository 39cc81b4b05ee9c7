/*
 * Pins the exact text of doubles in two formats and checks that the stored one loses nothing.
 * FormatStoredDouble must read back as the same double, while FormatGeneral gives a shorter text
 * with fewer digits. The tables sit around the points where the form changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/json/NumberFormat.h"

namespace {

struct Case {
  double value;
  const char* text;
};

TEST(NumberFormat, StoredDoubles) {
  // Whole numbers keep a ".0" and exponents have a sign and at least two digits. The decimal form
  // holds down to 0.0001 and gives way to an exponent at 1e-5 and at 1e15. Negative zero and NaN
  // both become "0.0".
  const Case cases[] = {
      {15.0, "15.0"},
      {12.5, "12.5"},
      {1e15, "1E+15"},
      {1e-5, "1E-05"},
      {0.0001, "0.0001"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-5.0, "-5.0"},
      {-1.5e-7, "-1.5E-07"},
      {123456789012345678.0, "1.2345678901234568E+17"},
      {0.0, "0.0"},
      {-0.0, "0.0"},
      {std::nan(""), "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::FormatStoredDouble(c.value), c.text) << c.text;
}

TEST(NumberFormat, GeneralFormSwitchesToExponentsAtFifteenDigits) {
  // 0.1 + 0.2 comes out as "0.3" here but with 17 digits in the stored form, so this text doesn't
  // always read back as the same double.
  const Case cases[] = {
      {1e15, "1E+15"},
      {999999999999999.0, "999999999999999"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::FormatGeneral(c.value), c.text) << c.text;
}

TEST(NumberFormat, EveryStoredTextReadsBackAsTheSameDouble) {
  // NaN is left out, as it is stored as zero. The value next to 1.0 differs in its last bit, which
  // a text of 15 digits would lose.
  const double cases[] = {15.0,
                          0.1 + 0.2,
                          -1.5e-7,
                          123456789012345678.0,
                          1.0 / 3.0,
                          2.0 / 3.0 * 1e-300,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::epsilon(),
                          9007199254740993.0,
                          std::nextafter(1.0, 2.0)};
  for (double v : cases) {
    const std::string text = engine::FormatStoredDouble(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  // The infinities are stored as the largest finite values.
  EXPECT_EQ(std::strtod(engine::FormatStoredDouble(-std::numeric_limits<double>::infinity()).c_str(), nullptr),
            -std::numeric_limits<double>::max());
}

}  // namespace
