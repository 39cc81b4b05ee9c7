/*
 * Copies the default framebuffer's pixels to the CPU, flips the rows, drops alpha and writes a
 * PNG. A GL context must be current, and the framebuffer binding stays at 0 afterwards.
 */
#include "platform/gles3/Screenshot.h"

#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/gles3/Gl.h"

namespace platform::gles3 {

bool SaveScreenshot(const std::filesystem::path& file, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "the drawable is empty";
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<unsigned char> rgba(row * static_cast<std::size_t>(height));
  // Whatever framebuffer was bound last, the read comes from the default one. RGBA bytes are a
  // format GL ES accepts for reading ordinary colour buffers.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's rows run bottom-up; the PNG's top-down, without alpha.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // With a height of 3, output row 0 copies GL row 2.
    const unsigned char* src = rgba.data() + row * static_cast<std::size_t>(height - 1 - y);
    unsigned char* dst = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (int x = 0; x < width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
  }
  // A failure here is not reported by itself; it shows up when the write below fails.
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  if (stbi_write_png(file.string().c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace platform::gles3
