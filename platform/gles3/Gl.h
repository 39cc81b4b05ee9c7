#pragma once

// The one place the renderer includes the OpenGL ES 3.0 API (desktop: libGLESv2 through the
// SDL context; browser: WebGL2).
#include <GLES3/gl3.h>
