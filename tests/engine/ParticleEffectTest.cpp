/*
 * Runs particle effects frame by frame and checks how many particles live, where they are born and
 * how they move. The fixture holds one scene with one effect, and a frame driver advances it by a
 * fixed 0.02 s, so expected counts follow from the number of frames. Tests set the effect's
 * fields, call Play, step the driver and read Particles. The last test loads an effect from scene
 * text and needs no driver.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/DataError.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/SceneLoader.h"
#include "platform/headless/FrameDriver.h"

namespace {

using engine::ParticleEffect;

// 50 frames make one second.
constexpr float kDt = 0.02f;

class ParticleEffectTest : public ::testing::Test {
 protected:
  // The scene is declared before the driver and the object, which refer to it, so it is built
  // first and destroyed last.
  ParticleEffectTest() : object(scene.CreateObject("FX")) {
    fx = &object.AddComponent<ParticleEffect>();
    scene.Begin();
  }

  engine::Scene scene;
  platform::FrameDriver driver{scene, kDt};
  engine::WorldObject& object;
  ParticleEffect* fx = nullptr;
};

TEST_F(ParticleEffectTest, EmitsItsRateWhilePlaying) {
  fx->rate = 10.0f;
  fx->lifetime = 5.0f;
  driver.Step(50);
  EXPECT_TRUE(fx->Particles().empty()) << "not playing: nothing";
  fx->Play();
  driver.Step(50);  // one second
  // One second at a rate of 10. Two more seconds add 20, and with a lifetime of 5 s none has died
  // by then.
  EXPECT_EQ(fx->Particles().size(), 10u);
  driver.Step(100);
  EXPECT_EQ(fx->Particles().size(), 30u);
}

TEST_F(ParticleEffectTest, StopEndsEmissionAndTheLivingFinishTheirLifetime) {
  fx->rate = 50.0f;
  fx->lifetime = 0.5f;
  fx->Play();
  // Half a second, as long as one lifetime, so the youngest particles still have most of theirs
  // left when Stop comes.
  driver.Step(25);
  const std::size_t alive = fx->Particles().size();
  ASSERT_GT(alive, 0u);
  fx->Stop();
  EXPECT_FALSE(fx->IsPlaying());
  driver.Step(1);
  EXPECT_GT(fx->Particles().size(), 0u) << "live particles stay after Stop";
  // Deaths may lower the count, but a higher one would mean that something was born after Stop.
  EXPECT_LE(fx->Particles().size(), alive);
  // With the frame above this makes 26 frames or 0.52 s, past the 0.5 s that the last born could
  // live.
  driver.Step(25);
  EXPECT_TRUE(fx->Particles().empty()) << "and are gone after their lifetime";
}

TEST_F(ParticleEffectTest, EachPlayAddsItsBurst) {
  fx->rate = 0.0f;
  fx->burst = 12;
  // Far longer than the 52 frames run here, so no particle dies and the count shows births alone.
  fx->lifetime = 10.0f;
  fx->Play();
  driver.Step(1);
  EXPECT_EQ(fx->Particles().size(), 12u);
  fx->Play();  // already playing: a one-shot effect replays
  driver.Step(1);
  EXPECT_EQ(fx->Particles().size(), 24u);
  driver.Step(50);
  EXPECT_EQ(fx->Particles().size(), 24u) << "rate 0 emits nothing between bursts";
}

TEST_F(ParticleEffectTest, KeepsAtMostMaxParticles) {
  // The burst alone goes past the limit, so the cap has to hold within a single emission.
  fx->burst = 500;
  fx->maxParticles = 64;
  fx->lifetime = 10.0f;
  fx->Play();
  driver.Step(10);
  EXPECT_EQ(fx->Particles().size(), 64u);
}

TEST_F(ParticleEffectTest, ParticlesFlyAlongTheObjectsUpAndFall) {
  object.GetTransform().SetPosition({1, 2, 3});
  object.GetTransform().SetEulerAngles({0, 0, -90});  // up turns to +x
  fx->spread = 0.0f;
  fx->startSpeed = 2.0f;
  fx->gravity = 10.0f;
  // A single particle with no further emission, so index 0 is the same particle in both reads.
  fx->burst = 1;
  fx->rate = 0.0f;
  fx->Play();
  driver.Step(1);
  ASSERT_EQ(fx->Particles().size(), 1u);
  const ParticleEffect::Particle born = fx->Particles()[0];
  // A particle is seen unmoved after the frame it was born in: it sits at the object and gravity
  // has not yet changed its velocity.
  EXPECT_NEAR(glm::length(born.position - glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(born.velocity - glm::vec3(2, 0, 0)), 0.0f, 1e-4f);
  driver.Step(10);
  const ParticleEffect::Particle later = fx->Particles()[0];
  EXPECT_NEAR(later.velocity.x, 2.0f, 1e-4f);
  // Ten frames of 0.02 s at 10 units per second squared give -2. The birth frame doesn't count, as
  // the age check below also shows.
  EXPECT_NEAR(later.velocity.y, -10.0f * 10 * kDt, 1e-3f) << "gravity pulls down in world space";
  EXPECT_LT(later.position.y, 2.0f);
  EXPECT_NEAR(later.age, 10 * kDt, 1e-5f);
}

TEST_F(ParticleEffectTest, SpreadBoundsTheAngleFromUp) {
  struct Case {
    float spread;
  };
  for (const Case c : std::vector<Case>{{10.0f}, {45.0f}, {180.0f}}) {
    // Removes the particles of the previous spread, which would otherwise be measured along with
    // the new ones.
    fx->Clear();
    fx->spread = c.spread;
    fx->burst = 200;
    fx->rate = 0.0f;
    fx->startSpeed = 1.0f;
    fx->Play();
    driver.Step(1);
    float widest = 0.0f;
    for (const auto& p : fx->Particles()) {
      // The object isn't turned, so up is +y and the y of the unit velocity is the cosine of the
      // angle. The clamp keeps a rounding result just above 1 from turning acos into NaN.
      widest = std::max(widest, glm::degrees(std::acos(std::clamp(glm::normalize(p.velocity).y, -1.0f, 1.0f))));
    }
    EXPECT_LE(widest, c.spread + 0.01f) << "spread " << c.spread;
    // The lower bound catches a cone that is too narrow: at a spread of 10 degrees at least one of
    // the 200 particles must lean more than 8.
    EXPECT_GT(widest, c.spread * 0.8f) << "spread " << c.spread << ": the cone is used";
  }
}

TEST_F(ParticleEffectTest, ShapesPlaceBirthsInsideTheirVolume) {
  object.GetTransform().SetPosition({5, 0, 0});
  object.GetTransform().SetLocalScale({2, 2, 2});
  fx->shapeSize = {1.0f, 0.5f, 3.0f};
  // No speed, so the positions read below are the places of birth.
  fx->startSpeed = 0.0f;
  fx->rate = 0.0f;
  fx->burst = 300;
  struct Case {
    engine::EmitShape shape;
    const char* name;
  };
  for (const Case c : std::vector<Case>{{engine::EmitShape::Point, "point"},
                                        {engine::EmitShape::Box, "box"},
                                        {engine::EmitShape::Sphere, "sphere"}}) {
    fx->Clear();
    fx->shape = c.shape;
    fx->Play();
    driver.Step(1);
    glm::vec3 reach(0.0f);
    for (const auto& p : fx->Particles()) {
      // Local units: the object's scale of 2 doubles the volume.
      const glm::vec3 local = (p.position - glm::vec3(5, 0, 0)) / 2.0f / (fx->shapeSize * 0.5f);
      // Keeps the farthest distance on each axis separately, so a shape that leaves one axis flat
      // fails the check below.
      reach = glm::max(reach, glm::abs(local));
      if (c.shape == engine::EmitShape::Box) {
        EXPECT_LE(std::max({std::abs(local.x), std::abs(local.y), std::abs(local.z)}), 1.0f + 1e-4f) << c.name;
      } else {
        // After the mapping, a sphere stretched by shapeSize is a unit sphere again, so one length
        // check is enough.
        EXPECT_LE(glm::length(local), 1.0f + 1e-4f) << c.name;
      }
    }
    if (c.shape == engine::EmitShape::Point) {
      EXPECT_LT(glm::length(reach), 1e-5f);
    } else {
      EXPECT_GT(std::min({reach.x, reach.y, reach.z}), 0.8f) << c.name << " fills its volume";
    }
  }
}

TEST_F(ParticleEffectTest, DeactivatingClearsAndPlayingStaysAsSet) {
  fx->burst = 5;
  fx->lifetime = 10.0f;
  fx->Play();
  driver.Step(1);
  ASSERT_EQ(fx->Particles().size(), 5u);
  object.SetActive(false);
  EXPECT_TRUE(fx->Particles().empty());
  // Only the particles go; the playing flag outlives the deactivation.
  EXPECT_TRUE(fx->IsPlaying());
}

TEST_F(ParticleEffectTest, SameObjectOrderGivesTheSameParticles) {
  // The twin is built with the same steps and the same name as the fixture's object, so nothing
  // but the scene differs.
  engine::Scene other;
  engine::WorldObject& o = other.CreateObject("FX");
  auto& twin = o.AddComponent<ParticleEffect>();
  other.Begin();
  platform::FrameDriver otherDriver(other, kDt);
  for (ParticleEffect* e : {fx, &twin}) {
    e->burst = 20;
    e->spread = 90.0f;
    e->shape = engine::EmitShape::Sphere;
    e->Play();
  }
  driver.Step(5);
  otherDriver.Step(5);
  ASSERT_EQ(fx->Particles().size(), twin.Particles().size());
  for (std::size_t i = 0; i < twin.Particles().size(); ++i) {
    // Compared exactly: the same random numbers and the same frame steps must give identical
    // floats.
    EXPECT_EQ(fx->Particles()[i].position, twin.Particles()[i].position);
  }
  EXPECT_EQ(scene.GetRandom().Range(0, 1000000), other.GetRandom().Range(0, 1000000))
      << "the scene's random source is untouched";
}

TEST(ParticleEffectFields, LoadFromTheScene) {
  engine::RegisterRenderComponents();
  engine::Scene scene;
  engine::SceneLoader::LoadText(scene, R"({"objects": [{"name": "FX", "components": [{"type": "ParticleEffect",
      "playOnAwake": true, "rate": 7, "burst": 3, "lifetime": 0.8, "startSpeed": 2.5, "spread": 40, "size": 0.3,
      "color": "#FF000080", "gravity": 3, "shape": "Box", "shapeSize": [1, 2, 3], "blend": "Additive",
      "maxParticles": 99}]}]})",
                                "fx.json");
  scene.Begin();
  const auto& fx = *scene.Find("FX")->GetComponent<ParticleEffect>();
  EXPECT_TRUE(fx.IsPlaying());
  EXPECT_EQ(fx.rate, 7.0f);
  EXPECT_EQ(fx.burst, 3);
  EXPECT_FLOAT_EQ(fx.lifetime, 0.8f);
  EXPECT_FLOAT_EQ(fx.startSpeed, 2.5f);
  EXPECT_EQ(fx.spread, 40.0f);
  EXPECT_FLOAT_EQ(fx.size, 0.3f);
  // The last two hex digits of the color are its alpha: 80 is 128 of 255.
  EXPECT_NEAR(fx.color.w, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(fx.gravity, 3.0f);
  EXPECT_EQ(fx.shape, engine::EmitShape::Box);
  EXPECT_EQ(fx.shapeSize, glm::vec3(1, 2, 3));
  EXPECT_EQ(fx.blend, engine::ParticleBlend::Additive);
  EXPECT_EQ(fx.maxParticles, 99);

  // An unknown shape name must stop the load with an error and not fall back to a default shape.
  engine::Scene bad;
  EXPECT_THROW(engine::SceneLoader::LoadText(
                   bad, R"({"objects": [{"name": "FX", "components": [{"type": "ParticleEffect", "shape": "Cube"}]}]})",
                   "bad.json"),
               engine::DataError);
}

}  // namespace
