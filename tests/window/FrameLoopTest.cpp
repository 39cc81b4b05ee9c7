/*
 * Runs the real frame loop on a shared window and steers it from its own callbacks: beforeStep
 * pushes SDL events, afterFrame checks state and ends the run by returning false. A pushed event
 * goes through SDL's queue, so its effect is looked for in a later callback or after Run returns.
 * That queue belongs to the whole process and is emptied before each test. Without an OpenGL ES
 * 3.0 context the tests are skipped.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "engine/core/Scene.h"
#include "engine/store/MemoryStore.h"
#include "platform/sdl/FrameLoop.h"
#include "SharedWindow.h"

namespace {

// Fields other than the type and the kind, the window id among them, stay zero.
SDL_Event WindowEvent(Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  return e;
}

SDL_Event MouseButton(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 10;
  return e;
}

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = testing_window::SharedWindow();
    if (window == nullptr) GTEST_SKIP() << "no OpenGL ES 3.0 context here";
    // Events left by window creation or an earlier test would otherwise reach this test's loop.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    scene.SetStore(&store);
    scene.Begin();
  }

  platform::sdl::Window* window = nullptr;
  // Declared before the scene, so it outlives the scene that holds it as its store.
  engine::MemoryStore store;
  engine::Scene scene;
};

TEST_F(FrameLoopTest, StepsAtTheFixedTimeAndStopsWhenTold) {
  platform::sdl::FrameLoop loop(*window, scene, &store, {0.05f});
  std::vector<float> dts;
  loop.beforeStep = [&](float dt) { dts.push_back(dt); };
  // False after the fourth frame ends the run: four steps of 0.05 make a scene time of 0.2.
  loop.afterFrame = [&] { return loop.FramesDrawn() < 4; };
  loop.Run();
  EXPECT_EQ(dts, (std::vector<float>{0.05f, 0.05f, 0.05f, 0.05f}));
  EXPECT_EQ(scene.FrameCount(), 4u);
  EXPECT_NEAR(scene.Time(), 0.2, 1e-6);
  const glm::ivec2 drawable = window->DrawableSize();
  EXPECT_EQ(scene.GetScreen().width, static_cast<float>(drawable.x)) << "the drawable is the screen";
  EXPECT_EQ(scene.GetScreen().height, static_cast<float>(drawable.y));
}

TEST_F(FrameLoopTest, MinimisingPausesLiftsThePointerAndSyncsTheStore) {
  platform::sdl::FrameLoop loop(*window, scene, &store, {0.05f});
  int stepsWhilePaused = 0;
  bool sawRelease = false;
  loop.beforeStep = [&](float) {
    if (loop.Paused()) ++stepsWhilePaused;
    // Pushed before the second step, so the press has time to be handled before the check after
    // the third.
    if (scene.FrameCount() == 1) {
      // Pointer down, then the window goes away with it held; SDL brings it back later.
      SDL_Event down = MouseButton(SDL_MOUSEBUTTONDOWN);
      SDL_PushEvent(&down);
    }
    if (scene.FrameCount() == 3) {
      SDL_Event minimised = WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
      SDL_Event restored = WindowEvent(SDL_WINDOWEVENT_RESTORED);
      // Both are queued together because no step runs while paused, so a later beforeStep could
      // not push the restore.
      SDL_PushEvent(&minimised);
      SDL_PushEvent(&restored);
    }
  };
  loop.afterFrame = [&] {
    if (scene.FrameCount() == 3) {
      EXPECT_TRUE(scene.GetPointer().Held()) << "the press arrived";
    }
    if (scene.GetPointer().ReleasedThisFrame()) sawRelease = true;
    return scene.FrameCount() < 6;
  };
  std::vector<bool> pauses;
  loop.pauseChanged = [&](bool paused) { pauses.push_back(paused); };
  // The scene hears of it too: going away before the pause's commit (what it saves then is in
  // the store when it comes back, no frame having ended between), coming back after.
  std::vector<bool> scenePauses;
  bool savedOnLeavingCommitted = false;
  const auto heard = engine::Delegate<void(bool)>::Keyed(&scenePauses, [&](bool paused) {
    scenePauses.push_back(paused);
    if (paused) {
      store.SetString("LeftAt", "3");
      store.Save();
    } else {
      savedOnLeavingCommitted = store.Committed().count("LeftAt") == 1;
    }
  });
  scene.PauseChanged().Add(heard);
  const auto syncsBefore = store.SyncCount();
  loop.Run();
  // The scene outlives this test body's locals, which the handler captures by reference, so it
  // must be removed here. The key given to Keyed identifies it.
  scene.PauseChanged().Remove(heard);
  EXPECT_EQ(scenePauses, (std::vector<bool>{true, false}));
  EXPECT_TRUE(savedOnLeavingCommitted) << "the pause's commit carries what the scene saved on going away";
  EXPECT_EQ(pauses, (std::vector<bool>{true, false})) << "told when it pauses and resumes";
  EXPECT_EQ(stepsWhilePaused, 0);
  EXPECT_GT(store.SyncCount(), syncsBefore) << "pausing syncs the store";
  EXPECT_TRUE(sawRelease) << "the held pointer is lifted when the window goes";
  EXPECT_FALSE(scene.GetPointer().Held());
  EXPECT_FALSE(loop.Paused());
}

TEST_F(FrameLoopTest, ClosingTheWindowEndsTheRun) {
  // Takes both ways of closing in turn. The scene is shared by the two runs, so frames are counted
  // from framesBefore.
  for (Uint32 kind : {static_cast<Uint32>(SDL_QUIT), static_cast<Uint32>(SDL_WINDOWEVENT)}) {
    platform::sdl::FrameLoop loop(*window, scene, &store, {0.05f});
    const auto framesBefore = scene.FrameCount();
    loop.beforeStep = [&](float) {
      SDL_Event e = kind == SDL_QUIT ? SDL_Event{} : WindowEvent(SDL_WINDOWEVENT_CLOSE);
      if (kind == SDL_QUIT) e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    };
    // The limit of 100 frames only stops the run if the close event is ignored.
    loop.afterFrame = [&] { return scene.FrameCount() < framesBefore + 100; };
    loop.Run();
    EXPECT_EQ(scene.FrameCount(), framesBefore + 1) << "the frame in flight ends, no more";
  }
}

}  // namespace
