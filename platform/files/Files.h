#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

/// What a path that is not a regular file is ("a folder", "a pipe (FIFO)", "a device", "a
/// socket", "not a regular file"), or nothing for a regular file or no file at all.
std::optional<std::string> SpecialKind(const std::filesystem::path& path);

/// The path `path` leads to once its links are followed (at most 40 of them); the last one need
/// not exist yet, so a link to a file not made yet leads to where it will be. A link that cannot
/// be read sets `error` and ends the walk there.
std::filesystem::path FollowLinks(std::filesystem::path path, std::error_code& error);

/// Writes `data` whole to `fd`, again after an interrupted write; false with errno set otherwise.
bool WriteAll(int fd, std::string_view data);

}  // namespace platform
