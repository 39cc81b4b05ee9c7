/*
 * Drives a scene through a headless frame driver and checks what a component reads from the
 * scene's pointer during its Update. Down, Move and Up calls wait until the next Step, which
 * delivers them all to one frame. The probe keeps its readings per frame, while press and release
 * positions are read from the scene afterwards.
 */
#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "platform/headless/FrameDriver.h"

namespace {

struct Seen {
  bool held, pressed, released;
  bool operator==(const Seen&) const = default;
};

/// Writes down the pointer as its Update sees it, one entry a frame.
class PointerProbe : public engine::Component {
 public:
  std::vector<Seen> frames;
  glm::vec2 position{-1.0f};

 protected:
  void Update() override {
    const engine::Pointer& p = GetScene().GetPointer();
    frames.push_back({p.Held(), p.PressedThisFrame(), p.ReleasedThisFrame()});
    position = p.Position();
  }
};

class Pointer : public ::testing::Test {
 protected:
  Pointer() : driver(scene, 0.1f), probe(scene.CreateObject("Probe").AddComponent<PointerProbe>()) {
    driver.Step();
    // Drops what the probe saw in the constructor's own frame, so frames[0] is the first frame a
    // test steps itself.
    probe.frames.clear();
    probe.position = glm::vec2(-1.0f);
  }
  // Declared first because members are built in this order and the other two are made from it.
  engine::Scene scene;
  platform::FrameDriver driver;
  PointerProbe& probe;
};

TEST_F(Pointer, DownAndUpInOneFrameArePressedAndReleasedThatFrameWithoutHolding) {
  driver.Down({10, 20});
  driver.Up({12, 22});
  // Both events land in the first of these two frames: the up came last, so held is false, yet
  // both edges show. The second frame has no events, so the edges clear.
  driver.Step(2);
  EXPECT_EQ(probe.frames, (std::vector<Seen>{{false, true, true}, {false, false, false}}));
  EXPECT_EQ(scene.GetPointer().PressPosition(), glm::vec2(10, 20));
  EXPECT_EQ(scene.GetPointer().ReleasePosition(), glm::vec2(12, 22));
}

TEST_F(Pointer, HoldLastsFromTheDownFrameToTheUpFrame) {
  driver.Down({5, 5});
  driver.Step(3);
  driver.Up({5, 5});
  driver.Step(2);
  EXPECT_EQ(probe.frames, (std::vector<Seen>{{true, true, false},
                                             {true, false, false},
                                             {true, false, false},
                                             {false, false, true},
                                             {false, false, false}}));
}

TEST_F(Pointer, FrameSeesTheLastPositionOfItsEvents) {
  driver.Down({100, 200});
  driver.Move({110, 210});
  driver.Move({120, 230});
  EXPECT_EQ(probe.position, glm::vec2(-1.0f)) << "events wait for the next frame";
  driver.Step();
  EXPECT_EQ(probe.position, glm::vec2(120, 230));
  EXPECT_EQ(scene.GetPointer().PressPosition(), glm::vec2(100, 200));
  driver.Up({130, 240});
  driver.Step();
  EXPECT_EQ(probe.position, glm::vec2(130, 240));
}

}  // namespace
