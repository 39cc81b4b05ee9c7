/*
 * Writes save codes to one file and reads them from another, keeping a message about the latest
 * failure.
 */
#include "platform/headless/FileSaveExchange.h"

#include <fstream>
#include <sstream>

namespace platform {

void FileSaveExchange::OfferExport(const std::string& code) {
  std::ofstream out(_exportFile, std::ios::binary | std::ios::trunc);
  out << code << "\n";
  // A failed open shows here too, as the stream stays failed.
  if (!out) _error = _exportFile.string() + ": cannot write the save code";
}

void FileSaveExchange::RequestImport(std::function<void(const std::string& code)> done) {
  std::ifstream in(_importFile, std::ios::binary);
  if (!in) {
    _error = _importFile.string() + ": cannot read the save code";
    // Without an open file `done` is not called.
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  done(text.str());
}

void FileSaveExchange::RefuseImport(const std::string& message) {
  _error = _importFile.string() + ": " + message;
}

}  // namespace platform
