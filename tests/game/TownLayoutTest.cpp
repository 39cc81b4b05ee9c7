// The town's interface over every screen shape from 9:16 to 9:21 phones and 3:4 tablets: the
// lot buttons, the monument's button and the van's never cover one another and stay on the screen.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/common/Layout.h"
#include "engine/ui/Canvas.h"
#include "game/ui/LotButtonLayout.h"
#include "TownFixture.h"

namespace {

using testing_town::TownFixture;

struct Shape {
  float width, height;
};
const Shape kShapes[] = {{540, 960},  {1080, 1920}, {540, 1170}, {1080, 2340}, {540, 1260},
                         {600, 960},  {720, 960},   {810, 1080}, {1536, 2048}};

/// A saved game: lot levels in index order (missing ones 0), the monument's level, every unit's.
struct State {
  const char* name;
  std::vector<int> lots;
  int monument;
};
/// States whose open steps put buttons in neighbouring rows of one column, and at the far end
/// where the rows are closest on screen. Purchases open one lot per column at a time (the one
/// two places on from the last bought), upgrades one lot at a time (after the one before it).
const State kStates[] = {
    {"first lots", {}, 0},
    {"upgrades open", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2},                        // buy 10, 11; upgrade 0
    {"upgrade beside a purchase", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, 4},      // upgrade 10; buy 12, 13
    {"far rows", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, 6},              // upgrade 13; buy 15
    {"middle rows", {2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, 1},                          // upgrade 5; buy 10, 11
    {"near row by the van", {2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3},                  // upgrade 1; buy 10, 11
};

engine::MemoryStore::Records Save(const State& s) {
  std::string levels;
  for (std::size_t i = 0; i < s.lots.size(); ++i) levels += (i ? "," : "") + std::to_string(s.lots[i]);
  engine::MemoryStore::Records r;
  r["GameData"] = R"({"money":1000000.0,"stars":500,"centralObjectLevel":)" + std::to_string(s.monument) +
                  R"(,"segmentsLevels":[)" + levels + "]}";
  for (const char* unit : {"Lawnmower", "Postman", "Biker", "Taxi"}) r[unit] = R"({"position":0.5,"level":3})";
  return r;
}

struct Box {
  std::string path;
  float x, y, w, h;
  bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

TEST(TownLayout, LotMonumentAndVanButtonsNeverOverlapOnAnyScreenShape) {
  for (const Shape& shape : kShapes) {
    for (const State& state : kStates) {
      SCOPED_TRACE(std::to_string(int(shape.width)) + "x" + std::to_string(int(shape.height)) + " " + state.name);
      TownFixture town(Save(state));
      town.scene.GetScreen() = {shape.width, shape.height};
      town.Begin();
      town.driver.RunFor(3.0);  // every button popped in
      const nlohmann::json layout = app::DescribeLayout(town.scene);
      std::vector<Box> boxes;
      for (const auto& [path, e] : layout["elements"].items()) {
        const bool lot = path.rfind("Canvas/LotButtons/Lot", 0) == 0 && path.find('/', 21) == std::string::npos;
        if (!lot && path != "Canvas/MonumentButton" && path != "Canvas/VanButton") continue;
        const auto r = e["rect"].get<std::vector<float>>();
        if (r[2] < 1.0f || r[3] < 1.0f) continue;  // shrunk away
        boxes.push_back({path, r[0], r[1], r[2], r[3]});
      }
      EXPECT_GE(boxes.size(), 3u) << "the state shows buttons";
      // The lot buttons keep the layout's gap from the side edges of the screen too.
      const auto& lots = town.Get<game::LotButtonLayout>("Canvas/LotButtons");
      const float edge = lots.gap * town.Get<engine::Canvas>("Canvas").ScaleFactor() - 0.01f;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= shape.width && b.y + b.h <= shape.height)
            << b.path << " leaves the screen";
        if (b.path.rfind("Canvas/LotButtons/", 0) == 0) {
          EXPECT_GE(b.x, edge) << b.path << " touches the left edge";
          EXPECT_LE(b.x + b.w, shape.width - edge) << b.path << " touches the right edge";
        }
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
          EXPECT_FALSE(b.Overlaps(boxes[j])) << b.path << " covers " << boxes[j].path;
        }
      }
    }
  }
}

}  // namespace

namespace {

/// Interface rectangles by path, of a mid game on a 1080x2340 screen with the given insets.
std::map<std::string, Box> Hud(float safeTop, float safeBottom) {
  TownFixture town(Save(kStates[1]));
  engine::Screen& screen = town.scene.GetScreen();
  screen = {1080, 2340};
  screen.safeTop = safeTop;
  screen.safeBottom = safeBottom;
  town.Begin();
  town.driver.RunFor(1.0);
  std::map<std::string, Box> out;
  const nlohmann::json layout = app::DescribeLayout(town.scene);
  for (const auto& [path, e] : layout["elements"].items()) {
    const auto r = e["rect"].get<std::vector<float>>();
    out[path] = {path, r[0], r[1], r[2], r[3]};
  }
  return out;
}

TEST(TownLayout, TheHudAndTheButtonRowKeepInsideTheSafeArea) {
  const float top = 140, bottom = 90;
  const auto plain = Hud(0, 0), notched = Hud(top, bottom);
  for (const auto* layout : {&plain, &notched}) {
    for (const char* path : {"Canvas/Top/MoneyPanel", "Canvas/Top/StarsPanel", "Canvas/SpeedMeter",
                             "Canvas/Bottom/Row/LawnmowerButton", "Canvas/Bottom/Row/PostmanButton"}) {
      ASSERT_TRUE(layout->count(path)) << path << " is not shown";
    }
  }
  for (const char* path : {"Canvas/Top/MoneyPanel", "Canvas/Top/StarsPanel", "Canvas/SpeedMeter"}) {
    const Box& b = notched.at(path);
    EXPECT_LE(b.y + b.h, 2340 - top) << path;
    EXPECT_NEAR(b.y, plain.at(path).y - top, 0.5f) << path << " moves down by the inset";
  }
  for (const char* path : {"Canvas/Bottom/Row/LawnmowerButton", "Canvas/Bottom/Row/PostmanButton"}) {
    const Box& b = notched.at(path);
    EXPECT_GE(b.y, bottom) << path;
    EXPECT_NEAR(b.y, plain.at(path).y + bottom, 0.5f) << path << " moves up by the inset";
  }
}

}  // namespace
