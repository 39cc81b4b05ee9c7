#pragma once

#include <functional>
#include <string>

namespace engine {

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
};

}  // namespace engine
