// Saved numbers and the money text are the same whatever the process locale: a library or a
// platform may switch the C locale to one with a decimal comma.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/json/NumberFormat.h"
#include "game/core/Data.h"
#include "game/core/UIManager.h"

namespace {

/// Switches the C locale to one that writes a decimal comma for its lifetime; `Active` is false
/// when none is installed.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 1.5);
        if (std::string(text) == "1,50") {
          _active = true;
          return;
        }
      }
    }
    std::setlocale(LC_ALL, "C");
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool Active() const { return _active; }

 private:
  bool _active = false;
};

TEST(Locale, SavedNumbersAndTheMoneyTextIgnoreADecimalCommaLocale) {
  struct Case {
    double value;
    const char* stored;
    std::string money;  // the text under the "C" locale
  };
  Case cases[] = {
      {1.25, "1.25", {}},      {155.0, "155.0", {}},     {1250.0, "1250.0", {}},
      {0.1 + 0.2, "0.30000000000000004", {}}, {-1.5e-7, "-1.5E-07", {}}, {2.5e6, "2500000.0", {}},
  };
  for (Case& c : cases) c.money = game::UIManager::ConvertDouble(c.value);
  const CommaLocale comma;
  if (!comma.Active()) {
    // CI installs one (scripts/bootstrap); a developer's machine may lack it.
    if (std::getenv("CI") != nullptr) FAIL() << "no decimal-comma locale installed";
    GTEST_SKIP() << "no decimal-comma locale installed (scripts/bootstrap generates de_DE.UTF-8)";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(engine::FormatStoredDouble(c.value), c.stored);
    EXPECT_EQ(engine::ParseDouble(c.stored), c.value);
    EXPECT_EQ(game::UIManager::ConvertDouble(c.value), c.money);
    EXPECT_EQ(c.money.find_first_of(",."), c.money.find('.')) << "no comma in " << c.money;
    const std::string record = game::GameData().SetMoney(c.value).GetData();
    EXPECT_EQ(record.find(','), record.find(",\"stars\"")) << record;
    const std::optional<game::GameData> back = game::GameData::Parse(record);
    ASSERT_TRUE(back) << record;
    EXPECT_EQ(back->money, c.value) << record;
  }
  EXPECT_EQ(engine::ParseDouble("1,25"), std::nullopt) << "a comma is not a decimal point";
}

}  // namespace
