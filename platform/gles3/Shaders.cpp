/*
 * Holds the GLSL text for drawing one frame: a depth pass from the sun, lit meshes that read that
 * depth back, the sky, trails and particles. Each vertex source pairs with the fragment source
 * after it, so the `out` names and types of one must match the `in` of the other. The mesh, trail
 * and particle fragments write colour already multiplied by alpha, so blending must take the
 * source colour with factor one. The strings open directly with `#version`, because GLSL ES 3.00
 * wants it on the first line.
 */
#include "platform/gles3/Shaders.h"

namespace platform::gles3 {

// Colours are authored as display values; lighting squares them into (roughly) linear light
// and takes the square root at the end, which is cheap and close to the sRGB curve.

const char* const kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aParams;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec4 vColor;
out vec2 vParams;
void main() {
  vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vColor = aColor;
  vParams = aParams.xy;
  gl_Position = uViewProjection * world;
}
)";

// The order in `cross` suits a left-handed world: looking along +z, dFdy (0,1,0) cross dFdx
// (1,0,0) gives (0,0,-1), back to the viewer; swapped, lit and unlit sides would trade places.
// Faces turned from the sun skip the shadow taps, and the highlight is scaled by `sun`, so it
// vanishes in shadow too. The fog colour is squared to survive the final square root: at full fog
// a mesh shows exactly `uFogColor`. `uFog.x` must stay below `uFog.y`, or `smoothstep` is
// undefined.
const char* const kMeshFragment = R"(#version 300 es
precision highp float;
precision mediump sampler2DShadow;
in vec3 vWorld;
in vec4 vColor;
in vec2 vParams;
uniform mat4 uShadowViewProjection;
uniform float uNormalOffset;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start distance, end distance, strength
uniform float uShadowEnabled;
uniform vec2 uShadowTexel;
uniform sampler2DShadow uShadowMap;
uniform sampler2DShadow uMovingShadowMap;
uniform float uMovingShadows;
out vec4 fragColor;

// One tap: lit by the resting casters' map and, when anything moves, by the moving ones'
// (the two maps share one fit).
float Lit(vec3 at) {
  float s = texture(uShadowMap, at);
  if (uMovingShadows > 0.5) s *= texture(uMovingShadowMap, at);
  return s;
}

float Sunlight(vec3 p) {
  if (uShadowEnabled < 0.5 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  // Four bilinear comparisons on a rotated grid: a soft percentage-closer edge. Receivers
  // beyond the map's depth range compare at its far end: shadowed under a caster, else lit.
  vec2 t = uShadowTexel * 1.25;
  float z = min(p.z - 0.0006, 1.0);
  float s = Lit(vec3(p.xy + vec2(-0.9, -0.35) * t, z));
  s += Lit(vec3(p.xy + vec2(0.35, -0.9) * t, z));
  s += Lit(vec3(p.xy + vec2(0.9, 0.35) * t, z));
  s += Lit(vec3(p.xy + vec2(-0.35, 0.9) * t, z));
  return s * 0.25;
}

void main() {
  // The face's normal from its screen-space slopes: flat shading without vertex normals. For
  // the front faces drawn it points towards the viewer.
  vec3 n = normalize(cross(dFdy(vWorld), dFdx(vWorld)));
  vec3 albedo = vColor.rgb * vColor.rgb;
  float facing = dot(n, uToSun);
  float sun = 0.0;
  if (facing > 0.0) {
    // Shadow lookups start a little off the surface (normal offset) against acne.
    vec3 at = (uShadowViewProjection * vec4(vWorld + n * uNormalOffset, 1.0)).xyz * 0.5 + 0.5;
    sun = facing * Sunlight(at);
  }
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 toEye = uCameraPosition - vWorld;
  float distance = length(toEye);
  vec3 h = normalize(uToSun + toEye / max(distance, 1e-4));
  float shininess = vParams.y;
  float specular = shininess * pow(max(dot(n, h), 0.0), 4.0 + 60.0 * shininess) * sun;
  vec3 light = albedo * (ambient + uSunColor * sun) + uSunColor * specular * 0.35;
  light = mix(light, albedo * 1.15, clamp(vParams.x, 0.0, 1.0));
  float fog = smoothstep(uFog.x, uFog.y, distance) * uFog.z;
  light = mix(light, uFogColor * uFogColor, fog);
  vec3 display = sqrt(max(light, vec3(0.0)));
  fragColor = vec4(display * vColor.a, vColor.a);
}
)";

// Attribute locations match kMeshVertex, so both passes can read the same instance layout. The
// projection is orthographic (w stays 1), which lets kMeshFragment look the map up without
// dividing by w.
const char* const kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
uniform mat4 uShadowViewProjection;
void main() {
  gl_Position = uShadowViewProjection * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0));
}
)";

// Depth is written by the rasteriser, so nothing is left to do here, but an ES 3.0 program does
// not link without a fragment shader.
const char* const kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Vertex ids 0, 1, 2 give (-1,-1), (3,-1), (-1,3), one triangle that covers the whole screen.
// Depth lands exactly on 1.0, so a strict less-than test would reject it against a buffer cleared
// to 1.
const char* const kSkyVertex = R"(#version 300 es
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Subtracting the unprojected near point from the far one gives the ray's direction for
// perspective and orthographic cameras alike. Above the horizon the blend reaches `uSkyTop` at e =
// 0.55, about 33 degrees up.
const char* const kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyBottom;
out vec4 fragColor;
void main() {
  // The view ray through the pixel; its elevation picks the colour.
  vec4 nearPoint = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
  vec4 farPoint = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
  float e = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w).y;
  vec3 c = e > 0.0 ? mix(uSkyHorizon, uSkyTop, smoothstep(0.0, 0.55, e))
                   : mix(uSkyHorizon, uSkyBottom, smoothstep(0.0, -0.35, e));
  fragColor = vec4(c, 1.0);
}
)";

// Positions arrive in world space, so there is no model matrix.
const char* const kTrailVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Colour (1, 0.5, 0) at alpha 0.5 leaves as (0.5, 0.25, 0, 0.5).
const char* const kTrailFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb * vColor.a, vColor.a); }
)";

// The corner does not move the vertex: `aPosition` must already be the spread-out billboard
// corner, and `aCorner` only feeds the fade.
const char* const kParticleVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vCorner = aCorner;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// The fade runs on squared distance: solid up to 0.35 (radius about 0.59), half at 0.675, gone at
// 1. The quad's corners have 2, so its square outline never shows.
const char* const kParticleFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, dot(vCorner, vCorner)));
  fragColor = vec4(vColor.rgb * a, a);
}
)";

}  // namespace platform::gles3
