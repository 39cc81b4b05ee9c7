#pragma once

#include <string>

#include "platform/gles3/Gl.h"

namespace platform::gles3 {

/// A linked shader program. Owns the GL object; needs the context current for its whole life.
class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  /// Compiles and links; throws `std::runtime_error` with the driver's log, naming `name`.
  void Build(const std::string& name, const char* vertexSource, const char* fragmentSource);
  GLuint Id() const { return _program; }
  /// The location of a uniform (-1 when the program does not use it).
  GLint Uniform(const char* name) const { return glGetUniformLocation(_program, name); }

 private:
  GLuint _program = 0;
};

}  // namespace platform::gles3
