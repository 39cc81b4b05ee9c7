#pragma once

#include <filesystem>
#include <string>

namespace platform::gles3 {

/// Reads the default framebuffer's colour (the frame just drawn, before the buffer swap) and
/// writes it as an RGB PNG, top row first. Returns false and sets `error` when the file cannot
/// be written.
bool SaveScreenshot(const std::filesystem::path& file, int width, int height, std::string& error);

}  // namespace platform::gles3
