#pragma once

namespace platform::gles3 {

// GLSL ES 3.00 sources (the same text runs on WebGL2). Kept short: the desktop test machine
// renders with Mesa's software rasteriser.

/// Lit, shadowed, instanced, flat-shaded meshes. Attributes: 0 position, 2-5 model matrix
/// columns, 6 colour, 7 params (x emission, y shininess).
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
/// Depth only, into the sun's shadow map: attribute 0 position, 2-5 model matrix columns.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
/// The sky's gradient by the elevation of each pixel's view ray: one triangle over the screen
/// at the far plane, no attributes.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
/// Trails: attribute 0 world position, 1 colour.
extern const char* const kTrailVertex;
extern const char* const kTrailFragment;
/// Particle billboards: attribute 0 world position, 1 corner (-1..1), 2 colour.
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;

}  // namespace platform::gles3
