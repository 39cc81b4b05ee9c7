#pragma once

#include <functional>
#include <string>

namespace engine {

/// Where the save lives and how safe it is there, as the platform knows it now, and which of
/// the remedies it can offer. A platform that says nothing (the default) shows nothing.
struct SaveSafety {
  /// Whether the platform knows yet (a browser answers its storage question a moment later).
  bool known = false;
  /// Whether the save stays until the player removes it: a save folder, storage the browser
  /// promised to keep, an app on the home screen. Otherwise the browser may clear it.
  bool safe = false;
  /// Where it lives, for the player ("Saved in this browser", a folder's path).
  std::string where;
  /// Played as an installed app (a home-screen icon, standalone).
  bool installed = false;
  /// The platform can ask to install the game (`Install`).
  bool canInstall = false;
  /// Installing is up to the player, through the browser's own menu (the steps are shown).
  bool installSteps = false;
  /// Codes can go to a file and come from one (`OfferExportFile`, `RequestImportFile`).
  bool files = false;
  /// The system's share sheet takes a file (`OfferExportFile` with `share`).
  bool shareFiles = false;

  bool operator==(const SaveSafety&) const = default;
};

/// How a save leaves and enters the game as a text code, for players whose browser may evict
/// its storage. The platform owns the text box, clipboard or prompt; the game owns the code.
class SaveExchange {
 public:
  virtual ~SaveExchange() = default;
  /// Hands `code` to the player (a box to copy it from, or the clipboard).
  virtual void OfferExport(const std::string& code) = 0;
  /// Asks the player for a code. `done` runs later on the frame thread with the text entered;
  /// it does not run when the player cancels.
  virtual void RequestImport(std::function<void(const std::string& code)> done) = 0;
  /// The code entered is not a save: show `message` (the import changed nothing).
  virtual void RefuseImport(const std::string& message) = 0;
  /// The records in the store were replaced: load the town again from them.
  virtual void RequestReload() = 0;

  /// What the settings panel says of the save, read when it opens and while it is open.
  virtual SaveSafety Safety() const { return {}; }
  /// Asks the platform to keep the save for good (a browser's persistent storage). The game
  /// calls it right after a tap of the player's (a purchase, the settings panel opening), the
  /// moment a browser lets a page ask; the platform asks once and remembers the answer.
  virtual void KeepSave() {}
  /// Hands `code` over as a file: a download, or the share sheet with `share`.
  virtual void OfferExportFile(const std::string& /*code*/, bool /*share*/) {}
  /// Asks the player for a file holding a code; `done` as for `RequestImport`.
  virtual void RequestImportFile(std::function<void(const std::string& code)> /*done*/) {}
  /// Offers to install the game where `Safety().canInstall`.
  virtual void Install() {}
};

}  // namespace engine
