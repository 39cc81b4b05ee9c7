// The shipped town as the player sees it: the postman turned to each box he serves, the van at
// its designed size on every run.
#include <cmath>
#include <set>
#include <string>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "game/neighbourhood/Segment.h"
#include "game/units/Postman.h"
#include "game/units/Van.h"
#include "TownFixture.h"

namespace {

using testing_town::TownFixture;

/// Every lot bought, the postman walking (level 1).
engine::MemoryStore::Records EveryLotBought() {
  std::string levels;
  for (int i = 0; i < 16; ++i) levels += std::string(i ? "," : "") + "1";
  return {{"GameData", R"({"money":0.0,"stars":0,"centralObjectLevel":0,"segmentsLevels":[)" + levels + "]}"},
          {"Lawnmower", R"({"position":0.0,"level":1})"},
          {"Postman", R"({"position":0.0,"level":1})"}};
}

/// The horizontal angle, in degrees, between a transform's forward and the way to a point.
float DegreesOff(const engine::Transform& t, glm::vec3 target) {
  glm::vec3 forward = t.Forward(), to = target - t.Position();
  forward.y = to.y = 0.0f;
  const float c = glm::dot(glm::normalize(forward), glm::normalize(to));
  return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
}

TEST(TownLook, ThePostmanFacesTheBoxAtEveryStopOfTheTown) {
  TownFixture town(EveryLotBought());
  town.Begin();
  auto& postman = town.Get<game::Postman>("/Town/Units/Postman");
  const engine::Transform& model = town.Object("/Town/Units/Postman/Body/Model").GetTransform();
  std::set<const game::Segment*> served;
  // Up to 150 s of 0.02 s frames: more than a lap with its sixteen stops.
  for (int frame = 0; frame < 50 * 150 && served.size() < 16; ++frame) {
    const bool wasStopped = postman.IsPuttingMail();
    town.driver.Step();
    if (!postman.IsPuttingMail() || wasStopped) continue;
    const game::Segment* lot = postman.ServedSegment();
    ASSERT_NE(lot, nullptr);
    // The turn takes 0.1 s; look once it has ended, while the mail goes in.
    for (int i = 0; i < 10; ++i) town.driver.Step();
    const glm::vec3 box = town.Object(lot->Object().Path() + "/Plot/Mailbox").GetTransform().Position();
    EXPECT_LT(DegreesOff(model, box), 20.0f) << lot->Object().Path() << " at " << model.Position().x << "," << model.Position().z << " facing " << model.Forward().x << "," << model.Forward().z << " box " << box.x << "," << box.z;
    served.insert(lot);
  }
  EXPECT_EQ(served.size(), 16u) << "the postman stopped at every lot's box";
}

}  // namespace

TEST(TownLook, EachVanRunShowsTheVanAtItsDesignedSize) {
  const float designed[] = {1.0f, 1.06f, 1.12f, 1.18f, 1.24f, 1.3f, 1.36f};
  for (int level = 0; level < 7; ++level) {
    SCOPED_TRACE(level);
    TownFixture town({{"GameData", R"({"money":0.0,"stars":0,"centralObjectLevel":0,"segmentsLevels":[1]})"},
                      {"Lawnmower", R"({"position":0.0,"level":1})"},
                      {"Van", R"({"position":0.0,"level":)" + std::to_string(level) + "}"}});
    town.Begin();
    auto& van = town.Get<game::Van>("/Town/Units/Van");
    van.Object().SetActive(true);
    van.Spawn(false);
    for (int i = 0; i < 50; ++i) town.driver.Step();  // the 0.5 s growth, and more
    const std::string shell = "/Town/Units/Van/Models/V" + std::to_string(level) + "/Shell";
    // Along its length: the bounce at each payment squashes only across and up.
    EXPECT_NEAR(town.Object(shell).GetTransform().LossyScale().z, designed[level], 1e-4f);
  }
}
