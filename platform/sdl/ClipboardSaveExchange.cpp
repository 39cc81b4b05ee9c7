/*
 * Carries save codes over SDL's clipboard and tells the player in message boxes what came of it.
 * An import passes the clipboard's text to the callback at once, unless it is empty. A reload
 * request is kept as a flag until it is taken, so the app can act on it after its loop has ended.
 */
#include "platform/sdl/ClipboardSaveExchange.h"

#include <cstdlib>
#include <string>

#include <SDL.h>

#include "platform/sdl/Window.h"

namespace platform::sdl {

void ClipboardSaveExchange::OfferExport(const std::string& code) {
  if (SDL_SetClipboardText(code.c_str()) != 0) {
    ShowMessage("Tiny Town", "The save code could not be put on the clipboard: " + std::string(SDL_GetError()));
    return;
  }
  ShowMessage("Tiny Town", "Your save code is on the clipboard. Keep it somewhere safe to bring this town to another "
                           "computer or browser.");
}

void ClipboardSaveExchange::RequestImport(std::function<void(const std::string& code)> done) {
  char* text = SDL_GetClipboardText();
  const std::string code = text != nullptr ? text : "";
  // SDL's buffer is the caller's to free; the string above holds its own copy by now.
  SDL_free(text);
  if (code.empty()) {
    RefuseImport("The clipboard is empty: copy a save code first, then import.");
    return;
  }
  done(code);
}

void ClipboardSaveExchange::RefuseImport(const std::string& message) { ShowMessage("Tiny Town", message); }

void ClipboardSaveExchange::RequestReload() {
  _reload = true;
  if (onReload) onReload();
}

engine::SaveSafety ClipboardSaveExchange::Safety() const {
  engine::SaveSafety safety;
  safety.known = true;
  safety.safe = true;
  // The home folder as "~", and a long path's start left out: the panel has one line for it.
  std::string folder = saveFolder;
  const char* home = std::getenv("HOME");
  const std::string homeText = home != nullptr ? home : "";
  // The slash must match too: with a home of /home/a, /home/a/x becomes ~/x, but /home/ab/x stays
  // whole.
  if (!homeText.empty() && folder.rfind(homeText + "/", 0) == 0) folder = "~" + folder.substr(homeText.size());
  constexpr std::size_t kLongest = 36;
  // A folder of 40 bytes keeps its last 33 behind the dots, 36 in all.
  if (folder.size() > kLongest) folder = "..." + folder.substr(folder.size() - (kLongest - 3));
  safety.where = "Saved in " + folder;
  return safety;
}

bool ClipboardSaveExchange::TakeReload() {
  const bool reload = _reload;
  _reload = false;
  return reload;
}

}  // namespace platform::sdl
