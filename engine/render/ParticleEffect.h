#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/scene/FieldTable.h"

namespace engine {

/// Where new particles start: at the object's origin, inside a sphere or inside a box.
enum class EmitShape { Point, Sphere, Box };
/// How the renderer blends a particle's billboard over the frame.
enum class ParticleBlend { Alpha, Additive };

template <>
struct EnumNames<EmitShape> {
  static const std::vector<std::pair<EmitShape, const char*>>& Get();
};
template <>
struct EnumNames<ParticleBlend> {
  static const std::vector<std::pair<ParticleBlend, const char*>>& Get();
};

/// A particle effect that plays and stops, simulated on the CPU in its late tick; the renderer
/// draws its live particles as camera-facing billboards.
///
/// While playing it emits `rate` particles a second, and each `Play` adds a burst of `burst`
/// at once (also when already playing, so a one-shot effect replays on every call). `Stop`
/// stops emitting; particles already alive finish their lifetime. Particles live in world
/// space: they leave the object's transform as it is when they are born and do not follow it.
/// Deactivating the object clears them. Each effect has its own random sequence (seeded from
/// its object's creation order), so effects never disturb the scene's seeded random source.
class ParticleEffect : public Component {
 public:
  /// Starts playing as soon as the object is live.
  bool playOnAwake = false;
  /// Particles emitted per second while playing.
  float rate = 10.0f;
  /// Particles emitted at once by each `Play`.
  int burst = 0;
  /// Seconds each particle lives.
  float lifetime = 1.0f;
  /// World units per second at birth, along the emission direction.
  float startSpeed = 1.0f;
  /// Half-angle in degrees of the cone around the object's up axis that particles leave along;
  /// 180 sends them every way.
  float spread = 25.0f;
  /// Billboard diameter in world units.
  float size = 0.2f;
  glm::vec4 color{1.0f};
  /// Downward acceleration in world units per second squared (negative floats up).
  float gravity = 0.0f;
  EmitShape shape = EmitShape::Point;
  /// The emission volume in the object's local units: the box's size, or the sphere's
  /// diameter along each axis.
  glm::vec3 shapeSize{1.0f};
  ParticleBlend blend = ParticleBlend::Alpha;
  /// Most particles alive at once; emission beyond it is dropped.
  int maxParticles = 256;

  static void Describe(FieldTable<ParticleEffect>& t);

  struct Particle {
    glm::vec3 position;
    glm::vec3 velocity;
    /// Seconds since birth.
    float age;
  };

  void Play();
  void Stop() { _playing = false; }
  bool IsPlaying() const { return _playing; }
  /// Removes every live particle at once.
  void Clear();
  /// The live particles, in no particular order.
  const std::vector<Particle>& Particles() const { return _particles; }

 protected:
  void Awake() override;
  void OnDisable() override { Clear(); }
  void LateUpdate() override;

 private:
  void Emit(int count);
  /// Uniform in [0, 1).
  float NextUnit();

  bool _playing = false;
  int _pendingBurst = 0;
  /// Fractional particles owed by `rate` between frames.
  float _emitCarry = 0.0f;
  std::uint64_t _randomState = 0;
  std::vector<Particle> _particles;
};

}  // namespace engine
