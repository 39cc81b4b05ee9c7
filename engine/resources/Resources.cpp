/*
 * Builds file names under one process-wide root folder and reads files whole. The root sits behind
 * a mutex, and readers work on a copy of it, so no lock is held during file access.
 */
#include "engine/resources/Resources.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace engine {

namespace {

// Created at first use, so it also works when called during static initialisation.
std::mutex& RootMutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path& RootSlot() {
  static std::filesystem::path root = "assets";
  return root;
}

std::filesystem::path RootPath() {
  const std::lock_guard lock(RootMutex());
  return RootSlot();
}

}  // namespace

void Resources::SetRoot(std::filesystem::path root) {
  const std::lock_guard lock(RootMutex());
  RootSlot() = std::move(root);
}

std::filesystem::path Resources::Root() { return RootPath(); }

std::filesystem::path Resources::FileFor(std::string_view resourcePath) {
  return RootPath() / (std::string(resourcePath) + ".json");
}

std::optional<std::string> Resources::ReadFile(const std::filesystem::path& relative) {
  const std::filesystem::path file = relative.is_absolute() ? relative : RootPath() / relative;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file gives an empty string, not nothing.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::optional<std::string> Resources::LoadText(std::string_view resourcePath) {
  return ReadFile(FileFor(resourcePath));
}

}  // namespace engine
