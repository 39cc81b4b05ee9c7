/*
 * Checks the text and motion helpers behind the interface's counters without loading the town.
 * ConvertDouble picks a unit and rounds to one decimal; NumberText runs a formatter like it only
 * when the number or the label has changed. The label tests share a one-object scene, and the
 * bounce test steps 0.02 s frames by hand to sample the scale mid-flight.
 */
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/UIManager.h"
#include "platform/headless/FrameDriver.h"

namespace {

using game::UIManager;

TEST(MoneyText, Table) {
  struct Case {
    double amount;
    const char* text;
  };
  // Past T each letter pair is worth 10^3 more, counted in base 26 from aa at 10^15: 1e90 is step
  // (90 - 15) / 3 = 25, az, and 1e93 is step 26, ba. Negative amounts take no suffix, and one that
  // rounds to zero loses its sign.
  const Case cases[] = {
      {0, "0"},          {0.05, "0"},      {0.15, "0.2"},      {0.25, "0.2"},     {7, "7"},
      {1e3, "1k"},       {1.25e3, "1.2k"}, {1.35e3, "1.4k"},   {1e6, "1M"},       {1.05e6, "1M"},
      {1.15e6, "1.2M"},  {-5, "-5"},       {-250, "-250"},     {999.94, "999.9"}, {12.34, "12.3"},
      {1.5e3, "1.5k"},   {-1e6, "-1000000"}, {-0.04, "0"},
      // Below 10^9 the units stop at M; then B, T and two letters.
      {999999999.0, "1000M"}, {1e9, "1B"},      {2.5e9, "2.5B"},   {999.94e9, "999.9B"}, {1e12, "1T"},
      {1e15, "1aa"},          {2.5e18, "2.5ab"}, {1e90, "1az"},    {1e93, "1ba"},        {1.5e300, "1.5dr"},
      {1.7e308, "170dt"},     {std::numeric_limits<double>::max(), "179.8dt"},
  };
  for (const Case& c : cases) EXPECT_EQ(UIManager::ConvertDouble(c.amount), c.text) << c.amount;
}

TEST(NumberText, FormatsOnlyWhenTheNumberOrTheLabelChanged) {
  engine::Scene scene;
  auto& a = scene.CreateObject("A").AddComponent<engine::Label>();
  auto& b = scene.CreateObject("B").AddComponent<engine::Label>();
  game::NumberText shown;
  int formats = 0;
  // Counts its own calls, so a skipped format can be told from one that gave the same text.
  const auto price = [&formats](double v) {
    ++formats;
    return UIManager::ConvertDouble(v) + " $";
  };
  struct Step {
    const char* what;
    engine::Label* label;
    double value;
    const char* overwrite;  // another text given to the label before the step, or null
    int formats;            // formats so far
    const char* text;
  };
  // The rows run in order against one NumberText: each depends on what the row before left, and
  // the counts add up.
  const Step steps[] = {
      {"first", &a, 1250.0, nullptr, 1, "1.2k $"},
      {"same number", &a, 1250.0, nullptr, 1, "1.2k $"},
      {"new number", &a, 7.0, nullptr, 2, "7 $"},
      {"someone else wrote the label", &a, 7.0, "MAX", 3, "7 $"},
      {"another label", &b, 7.0, nullptr, 4, "7 $"},
  };
  for (const Step& s : steps) {
    if (s.overwrite != nullptr) s.label->SetText(s.overwrite);
    shown.Show(*s.label, s.value, price);
    EXPECT_EQ(formats, s.formats) << s.what;
    EXPECT_EQ(s.label->Text(), s.text) << s.what;
  }
}

TEST(MoneyText, ThresholdsAreTestedOnTheUnroundedAmount) {
  // Rounding can reach the next suffix's threshold without taking its suffix.
  EXPECT_EQ(UIManager::ConvertDouble(999.96), "1000");
  // 999.999 rounds to 1000 but keeps its k, as the amount is below 10^6; 999.949 rounds down to
  // 999.9.
  EXPECT_EQ(UIManager::ConvertDouble(999999.0), "1000k");
  EXPECT_EQ(UIManager::ConvertDouble(999949.0), "999.9k");
  EXPECT_EQ(UIManager::ConvertDouble(999.96e9), "1000B");
  EXPECT_EQ(UIManager::ConvertDouble(999.96e12), "1000T");
  // Huge amounts read in their own unit, never as an exponent.
  EXPECT_EQ(UIManager::ConvertDouble(1e21), "1ac");
  EXPECT_EQ(UIManager::ConvertDouble(1e22), "10ac");
  EXPECT_EQ(UIManager::ConvertDouble(std::nan("")), "NaN");
}

TEST(MoneyText, RoundingIsTiesToEvenOnTheProductByTen) {
  // 0.25 * 10 is exactly 2.5 and goes to the even 2; 0.35 * 10 comes to 3.5 and goes to 4.
  EXPECT_EQ(UIManager::RoundToOneDecimal(0.25), 0.2);
  EXPECT_EQ(UIManager::RoundToOneDecimal(0.35), 0.4);
  EXPECT_EQ(UIManager::RoundToOneDecimal(-0.25), -0.2);
  // Doubles this large are already whole, so they must come back unchanged.
  EXPECT_EQ(UIManager::RoundToOneDecimal(3e16), 3e16);
}

class LabelFixture : public ::testing::Test {
 protected:
  engine::Scene scene;
  // Members initialise in declaration order, so the scene must stay above the object and the
  // object above its components.
  engine::WorldObject& object = scene.CreateObject("Counter");
  engine::Label& label = object.AddComponent<engine::Label>();
  engine::RectTransform& rect = object.AddComponent<engine::RectTransform>();
};

TEST_F(LabelFixture, SetTextTurnsCommasIntoPoints) {
  UIManager::SetText(label, "1,5k");
  EXPECT_EQ(label.Text(), "1.5k");
  UIManager::SetText(label, "1,2,3 and 4");
  EXPECT_EQ(label.Text(), "1.2.3 and 4");
  UIManager::SetText(label, "GO");
  EXPECT_EQ(label.Text(), "GO");
}

TEST_F(LabelFixture, BounceStartsFromTheBaseScaleAndCutsAnEarlierBounceOff) {
  scene.Begin();
  platform::FrameDriver driver(scene, 0.02f);
  // Starting away from the base shows that Bounce sets the base scale itself.
  rect.GetTransform().SetLocalScale(glm::vec3(0.5f));
  UIManager::Bounce(rect, 1.0f, 1.2f);
  EXPECT_EQ(rect.GetTransform().LocalScale(), glm::vec3(1.0f)) << "set at once";
  driver.Step(5);
  EXPECT_GT(rect.GetTransform().LocalScale().x, 1.15f);
  // The first bounce is 0.1 s in and near its peak here.
  UIManager::Bounce(rect, 1.0f, 1.2f);
  EXPECT_EQ(rect.GetTransform().LocalScale(), glm::vec3(1.0f)) << "a new bounce restarts from the base";
  driver.Step(3);
  const float rising = rect.GetTransform().LocalScale().x;
  EXPECT_GT(rising, 1.0f);
  EXPECT_LT(rising, 1.2f);
  driver.Step(20);
  EXPECT_EQ(rect.GetTransform().LocalScale(), glm::vec3(1.0f)) << "ends at the base scale";
  EXPECT_FALSE(engine::IsTweening(rect.GetTransform()));
}

}  // namespace
