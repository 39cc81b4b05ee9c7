#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// Read-only game data under one asset folder: the resource path "Data/Settings" is the file
/// `<root>/Data/Settings.json`. The root is set at start-up by the app; it is shared by every
/// scene of the process and safe to read and set from several threads.
class Resources {
 public:
  static void SetRoot(std::filesystem::path root);
  static std::filesystem::path Root();
  /// The file a resource path names.
  static std::filesystem::path FileFor(std::string_view resourcePath);
  /// The text of a resource, or nothing when the file is missing or unreadable.
  static std::optional<std::string> LoadText(std::string_view resourcePath);
  /// The text of any file under the root by its relative file name (scenes, prefabs).
  static std::optional<std::string> ReadFile(const std::filesystem::path& relative);
};

}  // namespace engine
