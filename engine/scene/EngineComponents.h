#pragma once

namespace engine {

/// Registers every component of the engine under its scene name (cameras, physics, paths,
/// animation, rendering, sound and the interface). Call once per process, before loading.
void RegisterEngineComponents();

}  // namespace engine
