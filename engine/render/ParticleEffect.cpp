/*
 * Simulates an effect's particles in world space. `Play` queues a burst and starts the steady
 * rate; each `LateUpdate` ages and moves the living, adds the queued burst to the whole particles
 * the rate has earned, and hands the sum to `Emit`. `Emit` cuts it to the free room and draws each
 * start position and direction from the generator that `Awake` seeds.
 */
#include "engine/render/ParticleEffect.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/Scene.h"

namespace engine {

const std::vector<std::pair<EmitShape, const char*>>& EnumNames<EmitShape>::Get() {
  static const std::vector<std::pair<EmitShape, const char*>> names = {
      {EmitShape::Point, "Point"}, {EmitShape::Sphere, "Sphere"}, {EmitShape::Box, "Box"}};
  return names;
}

const std::vector<std::pair<ParticleBlend, const char*>>& EnumNames<ParticleBlend>::Get() {
  static const std::vector<std::pair<ParticleBlend, const char*>> names = {{ParticleBlend::Alpha, "Alpha"},
                                                                           {ParticleBlend::Additive, "Additive"}};
  return names;
}

void ParticleEffect::Describe(FieldTable<ParticleEffect>& t) {
  t.Field("playOnAwake", &ParticleEffect::playOnAwake)
      .Field("rate", &ParticleEffect::rate)
      .Field("burst", &ParticleEffect::burst)
      .Field("lifetime", &ParticleEffect::lifetime)
      .Field("startSpeed", &ParticleEffect::startSpeed)
      .Field("spread", &ParticleEffect::spread)
      .Field("size", &ParticleEffect::size)
      .Field("color", &ParticleEffect::color)
      .Field("gravity", &ParticleEffect::gravity)
      .Field("shape", &ParticleEffect::shape)
      .Field("shapeSize", &ParticleEffect::shapeSize)
      .Field("blend", &ParticleEffect::blend)
      .Field("maxParticles", &ParticleEffect::maxParticles);
}

void ParticleEffect::Awake() {
  // SplitMix64 of the creation order: a fixed, distinct sequence per effect.
  _randomState = Object().Serial() * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  // Room for every particle it may hold, taken with the effect: emitting never allocates.
  _particles.reserve(static_cast<std::size_t>(std::max(maxParticles, 0)));
  if (playOnAwake) Play();
}

void ParticleEffect::Play() {
  _playing = true;
  // Calls before the next update add up: two with a burst of 10 queue 20. A negative burst counts
  // as 0.
  _pendingBurst += std::max(burst, 0);
}

void ParticleEffect::Clear() {
  // `_playing` and a queued burst are left alone, so a playing effect goes on emitting.
  _particles.clear();
  _emitCarry = 0.0f;
}

float ParticleEffect::NextUnit() {
  std::uint64_t z = (_randomState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits fit a float exactly, so the result is at least 0 and always below 1.
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

void ParticleEffect::LateUpdate() {
  const float dt = DeltaTime();
  // Age and move the living first, so a particle born this frame starts where it was emitted.
  const glm::vec3 fall(0.0f, -gravity * dt, 0.0f);
  for (std::size_t i = 0; i < _particles.size();) {
    Particle& p = _particles[i];
    p.age += dt;
    if (p.age >= lifetime) {
      // The last particle fills the gap, and `i` stays put so that it is aged too. This keeps
      // removal cheap but does not preserve order.
      p = _particles.back();
      _particles.pop_back();
      continue;
    }
    p.velocity += fall;
    p.position += p.velocity * dt;
    ++i;
  }

  int count = _pendingBurst;
  _pendingBurst = 0;
  if (_playing && rate > 0.0f) {
    _emitCarry += rate * dt;
    // A hair of slack so that float frame times summing to a whole second emit `rate`.
    const float whole = std::floor(_emitCarry + 1e-4f);
    // The fraction is carried over: at rate 10 and 0.016 s a frame, the seventh frame reaches
    // 1.12, emits one and keeps 0.12. The slack can leave the carry slightly below zero, which the
    // next frames make up.
    _emitCarry -= whole;
    count += static_cast<int>(whole);
  }
  if (count > 0) Emit(count);
}

void ParticleEffect::Emit(int count) {
  // Written as a negation so that a NaN lifetime is turned away too.
  if (!(lifetime > 0.0f)) return;
  // With a maximum of 100 and 95 alive, a count of 20 becomes 5; the other 15 are dropped, not
  // queued.
  count = std::min(count, std::max(maxParticles, 0) - static_cast<int>(_particles.size()));
  if (count <= 0) return;
  const Transform& t = GetTransform();
  const glm::mat4 toWorld = t.LocalToWorld();
  const glm::quat rotation = t.Rotation();
  const float cosSpread = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
  for (int n = 0; n < count; ++n) {
    glm::vec3 local(0.0f);
    if (shape == EmitShape::Box) {
      local = (glm::vec3(NextUnit(), NextUnit(), NextUnit()) - 0.5f) * shapeSize;
    } else if (shape == EmitShape::Sphere) {
      glm::vec3 p;
      // Points outside the unit ball are drawn again, which keeps the density even; scaling them
      // inwards would crowd the surface.
      do {
        p = glm::vec3(NextUnit(), NextUnit(), NextUnit()) * 2.0f - 1.0f;
      } while (glm::dot(p, p) > 1.0f);
      local = p * 0.5f * shapeSize;
    }
    // Uniform over the cap of the cone around local up.
    const float cosTheta = 1.0f - NextUnit() * (1.0f - cosSpread);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = NextUnit() * glm::two_pi<float>();
    const glm::vec3 direction(sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi));
    Particle p;
    p.position = glm::vec3(toWorld * glm::vec4(local, 1.0f));
    // Only the rotation is applied, so the object's scale does not alter the speed.
    p.velocity = rotation * direction * startSpeed;
    p.age = 0.0f;
    _particles.push_back(p);
  }
}

}  // namespace engine
