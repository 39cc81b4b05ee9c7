/*
 * Turns a pair of GLSL sources into a linked program and reports failures as exceptions carrying
 * the driver's log. Build compiles both stages through Compile, links them, and replaces the held
 * program as its last step, so a failed Build leaves the earlier one usable.
 */
#include "platform/gles3/GlProgram.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace platform::gles3 {

namespace {

GLuint Compile(const std::string& name, GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // One zeroed byte at least, so the message stays a terminated string when the driver gives no
    // log.
    std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    throw std::runtime_error("shader \"" + name + "\" (" + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                             ") does not compile: " + log.data());
  }
  return shader;
}

}  // namespace

GlProgram::~GlProgram() {
  if (_program != 0) glDeleteProgram(_program);
}

void GlProgram::Build(const std::string& name, const char* vertexSource, const char* fragmentSource) {
  const GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
  GLuint fs = 0;
  try {
    fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  } catch (...) {
    // The exception would otherwise leak the vertex shader that already compiled.
    glDeleteShader(vs);
    throw;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // GL keeps attached shaders until the program goes, so both can be released before the link
  // result is known.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
    glGetProgramInfoLog(program, length, nullptr, log.data());
    glDeleteProgram(program);
    throw std::runtime_error("shader program \"" + name + "\" does not link: " + log.data());
  }
  // Uniform locations fetched from the old program must be looked up again after this.
  if (_program != 0) glDeleteProgram(_program);
  _program = program;
}

}  // namespace platform::gles3
