#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/ClipboardSaveExchange.h"

namespace {

// The desktop's save lives in a folder nothing clears: protected, and named in one short line
// (the home folder as "~", a long path's start left out).
TEST(ClipboardSaveExchange, TheSaveFolderIsProtectedAndNamedShort) {
  const char* home = std::getenv("HOME");
  const std::string kept = home != nullptr ? home : "";
  ::setenv("HOME", "/home/player", 1);
  const struct {
    const char* folder;
    const char* where;
  } cases[] = {
      {"/home/player/.local/share/tiny-town", "Saved in ~/.local/share/tiny-town"},
      {"/home/playerX/town", "Saved in /home/playerX/town"},
      {"/srv/games/a-rather-long-folder-name/with/levels/tiny-town", "Saved in ...folder-name/with/levels/tiny-town"},
  };
  for (const auto& c : cases) {
    platform::sdl::ClipboardSaveExchange exchange;
    exchange.saveFolder = c.folder;
    const engine::SaveSafety s = exchange.Safety();
    EXPECT_TRUE(s.known && s.safe) << c.folder;
    EXPECT_EQ(s.where, c.where);
    EXPECT_FALSE(s.files || s.canInstall || s.installSteps) << "no remedies needed";
  }
  if (home != nullptr) ::setenv("HOME", kept.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
