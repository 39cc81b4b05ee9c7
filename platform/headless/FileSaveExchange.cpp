#include "platform/headless/FileSaveExchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/files/Files.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

/// Why a path that is not a regular file cannot take a save code, or nothing.
std::optional<std::string> NotAFile(const fs::path& path) {
  const std::optional<std::string> kind = SpecialKind(path);
  if (!kind) return std::nullopt;
  return *kind == "not a regular file" ? "it is not a regular file" : "it is " + *kind + ", not a file";
}

/// Replaces `path` with `bytes` whole or not at all: a temporary file beside it, written, synced and
/// renamed over it. Returns why it failed, or nothing.
std::optional<std::string> ReplaceFile(const fs::path& path, std::string_view bytes) {
  std::error_code unreadable;  // A link that cannot be read is written over like a file.
  const fs::path target = FollowLinks(path, unreadable);
  if (std::optional<std::string> why = NotAFile(target)) return why;
  fs::path temporary = target;
  temporary += ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::string(std::strerror(errno));
  bool done = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    ::unlink(temporary.c_str());
    return std::string(std::strerror(error));
  }
  // The rename itself reaches the device with the folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    const bool synced = ::fsync(folderFd) == 0;
    error = errno;
    ::close(folderFd);
    if (!synced) return std::string(std::strerror(error));
  }
  return std::nullopt;
}

}  // namespace

void FileSaveExchange::OfferExport(const std::string& code) {
  if (std::optional<std::string> why = ReplaceFile(_exportFile, code + "\n")) {
    _error = _exportFile.string() + ": cannot write the save code: " + *why;
  }
}

void FileSaveExchange::RequestImport(std::function<void(const std::string& code)> done) {
  // A pipe is fine to read from (a shell's process substitution); a folder is never a code.
  if (fs::is_directory(_importFile)) {
    _error = _importFile.string() + ": cannot read the save code: it is a folder, not a file";
    return;
  }
  std::ifstream in(_importFile, std::ios::binary);
  if (!in) {
    _error = _importFile.string() + ": cannot read the save code: " + std::strerror(errno);
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    _error = _importFile.string() + ": cannot read the save code: " + std::strerror(errno);
    return;
  }
  done(text.str());
}

void FileSaveExchange::RefuseImport(const std::string& message) {
  // An undo of an import reads no file.
  _error = _importFile.empty() ? message : _importFile.string() + ": " + message;
}

}  // namespace platform
