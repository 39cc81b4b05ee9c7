/*
 * Classifies paths, resolves symbolic links and writes whole buffers through POSIX calls, keeping
 * no state between calls.
 */
#include "platform/files/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace fs = std::filesystem;

std::optional<std::string> SpecialKind(const fs::path& path) {
  struct stat info {};
  // `stat` follows links, so a link to a folder counts as a folder; any failure, not just a
  // missing file, gives nothing.
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a pipe (FIFO)";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

fs::path FollowLinks(fs::path path, std::error_code& error) {
  std::error_code missing;  // The last hop need not exist yet.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, missing)); ++hops) {
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    // A relative target counts from the link's own directory: /a/b linking to c leads to /a/c.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t wrote = ::write(fd, data.data(), data.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data: 4 of 10 bytes leaves 6 for the next pass.
    data.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace platform
