/*
 * Checks how text scripts of timed pointer events are parsed, and how an automation object feeds
 * them to a scene. The parsing tests pass script text with a display name and look at the returned
 * events, or at the DataError text when a line or file is bad. The last test joins the pieces: the
 * headless driver calls the automation before each step, and a probe component records what the
 * scene's pointer reports in that frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/common/Automation.h"
#include "apps/common/PointerScript.h"
#include "engine/core/Component.h"
#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "platform/headless/FrameDriver.h"

namespace {

using Kind = engine::PointerEvent::Kind;

TEST(PointerScript, EventsComeOutInTimeOrderWithCommentsAndBlankLinesSkipped) {
  // The input is out of order (0.4, 0.2, 0.3, 0.2), one blank line holds spaces and a tab, and one
  // event line ends in a carriage return.
  const std::vector<app::TimedPointerEvent> events =
      app::ParsePointerScript("# a drag\n0.4 up 3 4\n\n  \t\n0.2 down 1 2\r\n0.3 move 2.5 3\n0.2 move 9 9\n", "drag.txt");
  ASSERT_EQ(events.size(), 4u);
  const std::vector<double> times{events[0].time, events[1].time, events[2].time, events[3].time};
  EXPECT_EQ(times, (std::vector<double>{0.2, 0.2, 0.3, 0.4}));
  EXPECT_EQ(events[0].event.kind, Kind::Down) << "events of the same time keep their order";
  EXPECT_EQ(events[1].event.position, glm::vec2(9, 9));
  EXPECT_EQ(events[2].event.kind, Kind::Move);
  EXPECT_EQ(events[2].event.position, glm::vec2(2.5f, 3.0f));
  EXPECT_EQ(events[3].event.kind, Kind::Up);
}

TEST(PointerScript, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"0.1 down 1 2\n0.2 press 1 2\n", "taps.txt:2: unknown event \"press\""},
           {"0.1 down 1\n", "taps.txt:1: expected \"<seconds> down|move|up <x> <y>\""},
           {"# start\nsoon down 1 2\n", "taps.txt:2: expected"},
           {"-0.5 up 1 2\n", "taps.txt:1: negative time"},
       }) {
    try {
      app::ParsePointerScript(c.text, "taps.txt");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const engine::DataError& e) {
      // A substring is enough here, so a row may give only the start of the message, as the bare
      // "expected" does.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(PointerScript, AFileThatCannotBeReadIsNamed) {
  const std::filesystem::path missing = std::filesystem::temp_directory_path() / "no-such-town-script.txt";
  try {
    app::ReadPointerScript(missing);
    FAIL() << "no error";
  } catch (const engine::DataError& e) {
    EXPECT_EQ(std::string(e.what()), missing.string() + ": cannot read the input file");
  }
}

/// Writes down whether the pointer was pressed and released, one entry a frame.
class PressProbe : public engine::Component {
 public:
  std::vector<std::pair<bool, bool>> frames;

 protected:
  void Update() override {
    const engine::Pointer& p = GetScene().GetPointer();
    frames.emplace_back(p.PressedThisFrame(), p.ReleasedThisFrame());
  }
};

// The headless driver plays a script through the automation as the window and the page do.
TEST(PointerScript, TheHeadlessDriverFeedsEachEventInTheFrameThatStartsAtItsTime) {
  engine::Scene scene;
  platform::FrameDriver driver(scene, 0.1f);
  auto& probe = scene.CreateObject("Probe").AddComponent<PressProbe>();
  driver.Step();
  // Drops the entry of the first step, the frame starting at 0, so that the four entries compared
  // below start at 0.1.
  probe.frames.clear();
  app::AutomationOptions options;
  options.script = app::ParsePointerScript("# a tap\n0.4 up 1 2\n\n0.3 down 1 2\n", "tap.txt");
  app::Automation automation(std::move(options));
  driver.beforeStep = [&](float dt) { automation.BeforeStep(scene, dt); };
  driver.Step(4);  // frames starting at 0.1, 0.2, 0.3, 0.4
  EXPECT_EQ(probe.frames, (std::vector<std::pair<bool, bool>>{{false, false}, {false, false}, {true, false}, {false, true}}));
}

}  // namespace
