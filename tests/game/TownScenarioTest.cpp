#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/core/UIManager.h"
#include "TownFixture.h"

namespace {

namespace fs = std::filesystem;
using testing_town::TownFixture;

/// Where the player taps, read from the town scene as it lays itself out on a 540×960 screen.
struct Layout {
  glm::vec2 lawnmower, van, monument, town;
  std::vector<glm::vec2> lots;
};

/// The monument's button stands where it is placed when it first shows: with stars to spend.
glm::vec2 MonumentButtonPosition() {
  TownFixture town(engine::MemoryStore::Records{
      {"GameData", R"({"money":0.0,"stars":10,"centralObjectLevel":0,"segmentsLevels":[]})"}});
  town.Begin();
  town.driver.RunFor(1.0);
  return town.ScreenPosition("Canvas/MonumentButton");
}

Layout ReadLayout() {
  const glm::vec2 monument = MonumentButtonPosition();
  TownFixture town;
  town.Begin();
  town.driver.RunFor(1.0);
  Layout l;
  l.lawnmower = town.ScreenPosition("Canvas/Bottom/Row/LawnmowerButton/Question");
  l.van = town.ScreenPosition("Canvas/VanButton");
  l.monument = monument;
  for (int i = 0; i < 4; ++i) l.lots.push_back(town.ScreenPosition("Canvas/LotButtons/Lot" + std::to_string(i)));
  // A spot on the open town, clear of every interface element (hidden ones included).
  l.town = {120.0f, 380.0f};
  town.driver.Down(l.town);
  town.driver.Step();
  EXPECT_FALSE(game::UIManager::IsPointerOverUIObject(town.scene)) << "the hold point must be on the town";
  return l;
}

struct Script {
  std::ostringstream text;
  void Tap(double t, glm::vec2 p) {
    text << t << " down " << p.x << " " << p.y << "\n" << t + 0.05 << " up " << p.x << " " << p.y << "\n";
  }
  void Hold(double from, double to, glm::vec2 p) {
    text << from << " down " << p.x << " " << p.y << "\n" << to << " up " << p.x << " " << p.y << "\n";
  }
};

nlohmann::json RunTown(const fs::path& saveDir, double seconds, const fs::path* input) {
  std::string command = std::string(TOWN_BINARY) + " --headless --dt 0.0333333 --seconds " + std::to_string(seconds) +
                        " --save-dir " + saveDir.string() + " --dump-state --assets " + TOWN_ASSET_DIR;
  if (input != nullptr) command += " --input " + input->string();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return nlohmann::json::parse(out, nullptr, false);
}

double RecordNumber(const nlohmann::json& dump, const char* key, const char* field) {
  return nlohmann::json::parse(dump["records"][key].get<std::string>())[field].get<double>();
}

TEST(TownScenario, APlaySessionThroughTheRealButtonsIsRestoredExactlyByTheNextRun) {
  const Layout layout = ReadLayout();
  const fs::path dir = fs::temp_directory_path() / ("town-scenario-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  Script s;
  s.Tap(0.5, layout.lawnmower);               // buy the lawnmower (the zoom hides the panel 6.5 s)
  s.Tap(8.5, layout.lots[0]);                 // lot 0: the van comes into play, its cooldown starts
  s.Hold(9.5, 158.0, layout.town);            // hold the boost while the mower earns on it
  s.Tap(161.0, layout.van);                   // "GO": the van's 15 s run pays and throws three stars
  s.Tap(180.0, layout.lots[1]);               // spend the van's money on three more lots
  s.Tap(180.5, layout.lots[2]);
  s.Tap(182.0, layout.lots[3]);               // (lot 3 opens with lot 1 and pops in over 0.5 s)
  s.Tap(485.0, layout.monument);              // every star has collected itself by now: a monument level
  const fs::path input = dir / "session.txt";
  std::ofstream(input) << s.text.str();

  const nlohmann::json first = RunTown(dir / "save", 500.0, &input);
  ASSERT_TRUE(first.is_object()) << "the first run printed no state";
  const nlohmann::json& summary = first["summary"];
  EXPECT_EQ(summary["unitLevels"]["Lawnmower"], 1);
  EXPECT_EQ(summary["unitLevels"]["Van"], 1) << "one van run";
  const std::vector<int> lots = summary["lotLevels"].get<std::vector<int>>();
  ASSERT_EQ(lots.size(), 16u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lots[static_cast<std::size_t>(i)], 1) << "lot " << i;
  EXPECT_EQ(summary["monumentLevel"], 1);
  EXPECT_GE(summary["stars"].get<int>(), 0);
  EXPECT_GT(summary["money"].get<double>(), 0.0);
  EXPECT_EQ(RecordNumber(first, "GameData", "money"), summary["money"].get<double>());

  // The next run on the same save folder starts from exactly that state.
  const nlohmann::json second = RunTown(dir / "save", 0.0333333, nullptr);
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["summary"]["money"], summary["money"]);
  // Stars the sky threw in the last 300 s still lay in the town: they are given back at the load.
  const double inTown = RecordNumber(first, "GameData", "starsInTown");
  EXPECT_EQ(second["summary"]["stars"].get<double>(), summary["stars"].get<double>() + inTown);
  EXPECT_EQ(RecordNumber(second, "GameData", "starsInTown"), 0.0);
  EXPECT_EQ(second["summary"]["monumentLevel"], summary["monumentLevel"]);
  EXPECT_EQ(second["summary"]["lotLevels"], summary["lotLevels"]);
  EXPECT_EQ(second["summary"]["unitLevels"], summary["unitLevels"]);
  for (const char* field : {"money", "centralObjectLevel"}) {
    EXPECT_EQ(RecordNumber(second, "GameData", field), RecordNumber(first, "GameData", field)) << field;
  }
  EXPECT_EQ(RecordNumber(second, "Lawnmower", "level"), RecordNumber(first, "Lawnmower", "level"));
  EXPECT_NEAR(RecordNumber(second, "Lawnmower", "position"), RecordNumber(first, "Lawnmower", "position"), 1e-3)
      << "one frame of driving at most";
  EXPECT_EQ(second["records"]["Van"], first["records"]["Van"]);
  fs::remove_all(dir);
}

}  // namespace
