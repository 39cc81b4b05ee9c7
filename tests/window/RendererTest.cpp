#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/Atmosphere.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "platform/gles3/Gl.h"
#include "platform/gles3/Renderer.h"
#include "SharedWindow.h"

namespace {

/// How far `p` is from the colours between `a` and `b`.
float SegmentDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
  // Projects p onto the line from a to b and clamps to the ends, so 0 means a and 1 means b. The
  // two colours must differ, or the division is by zero.
  const float t = glm::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0f, 1.0f);
  return glm::length(p - (a + (b - a) * t));
}

engine::MaterialRef Material(const glm::vec4& color) {
  auto m = std::make_shared<engine::Material>();
  m->color = color;
  return m;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = testing_window::SharedWindow();
    // Skipping here keeps the test body from running, so the scene may stay null.
    if (window == nullptr) GTEST_SKIP() << "no OpenGL ES 3.0 context here";
    const glm::ivec2 size = window->DrawableSize();
    scene = std::make_unique<engine::Scene>();
    // The screen has to match the drawable, or projected points would not name the pixels that
    // glReadPixels returns.
    scene->GetScreen() = {static_cast<float>(size.x), static_cast<float>(size.y)};
  }

  engine::Camera& AddCamera(glm::vec3 position, glm::vec3 euler) {
    engine::WorldObject& o = scene->CreateObject("Camera");
    o.GetTransform().SetPosition(position);
    o.GetTransform().SetEulerAngles(euler);
    auto& c = o.AddComponent<engine::Camera>();
    c.isMain = true;
    return c;
  }

  engine::WorldObject& AddMesh(const std::string& name, engine::Shape shape, glm::vec3 position, glm::vec3 scale,
                               const glm::vec4& color) {
    engine::WorldObject& o = scene->CreateObject(name);
    o.GetTransform().SetPosition(position);
    o.GetTransform().SetLocalScale(scale);
    o.AddComponent<engine::MeshFilter>().SetMesh(engine::Mesh::Primitive(shape));
    o.AddComponent<engine::MeshRenderer>().SetMaterials({Material(color)});
    return o;
  }

  /// The frame's colour at a pixel (bottom-left origin), 0 to 1, read before the swap.
  static glm::vec3 Pixel(glm::vec2 at) {
    unsigned char rgba[4] = {};
    // The fraction is cut off, giving the pixel that contains the point. One RGBA pixel is exactly
    // the four bytes of the buffer.
    glReadPixels(static_cast<GLint>(at.x), static_cast<GLint>(at.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return glm::vec3(rgba[0], rgba[1], rgba[2]) / 255.0f;
  }

  // Belongs to the shared window helper and serves several tests, whereas the scene is made anew
  // for each.
  platform::sdl::Window* window = nullptr;
  std::unique_ptr<engine::Scene> scene;
};

TEST_F(RendererTest, CountsOneDrawPerBatchAndPass) {
  AddCamera({0, 10, -10}, {45, 0, 0});
  auto twoParts = std::make_shared<engine::Mesh>();
  twoParts->submeshes = {{{engine::Shape::Box, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
                         {{engine::Shape::Cone, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}}}};
  for (int i = 0; i < 5; ++i) {
    engine::WorldObject& o = AddMesh("Box" + std::to_string(i), engine::Shape::Box, {i - 2.0f, 0, 0}, {1, 1, 1},
                                     {1, 0, 0, 1});
    // Objects 1 and 3 get the two-part mesh, while 0, 2 and 4 keep the box and share one batch.
    if (i % 2 == 1) o.GetComponent<engine::MeshFilter>()->SetMesh(twoParts);
  }
  auto& renderer = scene->System<platform::gles3::Renderer>();
  scene->Begin();
  scene->Step(1.0f / 60.0f);
  // Colour: the box, and the two-part mesh's box and cone; shadow: the two meshes; the sky.
  EXPECT_EQ(renderer.DrawCallsLastFrame(), 3 + 2 + 1);

  engine::WorldObject& streak = scene->CreateObject("Streak");
  streak.AddComponent<engine::Trail>().time = 1.0f;
  engine::WorldObject& sparks = scene->CreateObject("Sparks");
  auto& fx = sparks.AddComponent<engine::ParticleEffect>();
  fx.burst = 5;
  fx.lifetime = 5.0f;
  fx.Play();
  auto& glow = scene->CreateObject("Glow").AddComponent<engine::ParticleEffect>();
  glow.burst = 5;
  glow.lifetime = 5.0f;
  glow.blend = engine::ParticleBlend::Additive;
  glow.Play();
  for (int i = 0; i < 3; ++i) {
    // The object has to move between frames for its trail to have any length to draw.
    streak.GetTransform().SetPosition({static_cast<float>(i), 1, 0});
    scene->Step(1.0f / 60.0f);
  }
  // The six draws from before stay the same: the new objects have no meshes. The trail adds one,
  // and the alpha and additive particles add one each, making nine.
  EXPECT_EQ(renderer.DrawCallsLastFrame(), 6 + 1 + 2) << "one for every trail, one per particle blend";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  scene->Shutdown();
}

TEST_F(RendererTest, DrawsMeshesLitAndShadowedOverTheSky) {
  engine::Camera& camera = AddCamera({0, 12, -12}, {45, 0, 0});
  // One unit high and centred at y -0.5, so its top is at y 0, where the tower's base stands.
  AddMesh("Ground", engine::Shape::Box, {0, -0.5f, 0}, {40, 1, 40}, {0.8f, 0.8f, 0.8f, 1});
  AddMesh("Tower", engine::Shape::Box, {0, 2, 0}, {1, 4, 1}, {0.9f, 0.2f, 0.2f, 1});
  auto& renderer = scene->System<platform::gles3::Renderer>();
  scene->Begin();
  scene->Step(1.0f / 60.0f);

  // A point on the tower's near face, which looks towards the camera at z -12.
  const glm::vec2 tower(camera.WorldToScreenPoint({0, 2.5f, -0.5f}));
  const glm::vec3 towerColour = Pixel(tower);
  EXPECT_GT(towerColour.x, towerColour.y + 0.3f) << "the red tower";
  // The sun shines from (-0.45, 0.8, -0.4): the tower's shadow falls towards +x and +z.
  const glm::vec3 shadowed = Pixel(glm::vec2(camera.WorldToScreenPoint({1.35f, 0, 1.2f})));
  const glm::vec3 lit = Pixel(glm::vec2(camera.WorldToScreenPoint({-1.35f, 0, 1.2f})));
  // Both points lie on the same grey ground at equal distance from the camera, so the shadow is
  // what sets them apart.
  EXPECT_LT(shadowed.x, lit.x * 0.85f) << "shadow " << shadowed.x << " vs lit " << lit.x;
  EXPECT_GT(lit.x, 0.6f);
  // Past the ground's far edge: the sky's gradient below the horizon.
  const glm::vec2 screen(scene->GetScreen().width, scene->GetScreen().height);
  // Two pixels below the top edge, in the middle of the screen's width.
  const glm::vec3 sky = Pixel({screen.x / 2, screen.y - 2});
  const auto& look = renderer.GetLook();
  // The exact place in the gradient is left open: any mix of the two sky colours passes.
  EXPECT_LT(SegmentDistance(sky, look.skyHorizon, look.skyBottom), 0.05f) << sky.x << " " << sky.y << " " << sky.z;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  scene->Shutdown();
}

TEST_F(RendererTest, TheRestingShadowMapIsKeptAndFollowsACasterThatMoves) {
  engine::Camera& camera = AddCamera({0, 12, -12}, {45, 0, 0});
  AddMesh("Ground", engine::Shape::Box, {0, -0.5f, 0}, {40, 1, 40}, {0.8f, 0.8f, 0.8f, 1});
  engine::WorldObject& tower = AddMesh("Tower", engine::Shape::Box, {0, 2, 0}, {1, 4, 1}, {0.9f, 0.2f, 0.2f, 1});
  auto& renderer = scene->System<platform::gles3::Renderer>();
  scene->Begin();
  // The tower's shadow falls 1.35 towards +x and 1.2 towards +z of its foot (see above).
  auto shade = [&](glm::vec3 foot) { return Pixel(glm::vec2(camera.WorldToScreenPoint(foot + glm::vec3(1.35f, 0, 1.2f)))).x; };
  const glm::vec3 first(0, 0, 0), second(0, 0, -3);
  struct Step {
    int frames;
    glm::vec3 foot;
    const char* what;
  };
  for (const Step& s : std::vector<Step>{{1, first, "the first frame: everything moves"},
                                         {platform::gles3::kRestingFrames + 2, first, "at rest: the kept map"},
                                         {1, second, "moved: in the moving casters' map"},
                                         {platform::gles3::kRestingFrames + 2, second, "at rest again"}}) {
    tower.GetTransform().SetPosition(s.foot + glm::vec3(0, 2, 0));
    for (int i = 0; i < s.frames; ++i) scene->Step(1.0f / 60.0f);
    const glm::vec3 other = s.foot == first ? second : first;
    const float lit = Pixel(glm::vec2(camera.WorldToScreenPoint({-3, 0, 0}))).x;
    EXPECT_LT(shade(s.foot), lit * 0.85f) << s.what << ": the shadow at the tower";
    EXPECT_GT(shade(other), lit * 0.9f) << s.what << ": none where it is not";
  }
  const long draws = renderer.RestingShadowDraws();
  for (int i = 0; i < 5; ++i) scene->Step(1.0f / 60.0f);
  EXPECT_EQ(renderer.RestingShadowDraws(), draws) << "nothing moves: the resting map is kept";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  scene->Shutdown();
}

// Most of a town stands still, and a frame keeps what a resting renderer gave (its world box,
// its instance on the GPU): whatever then changes about one of them is drawn as it now is. The
// changed box sits among a row of others, so that its instance lies inside the buffer.
TEST_F(RendererTest, ARestingRendererThatChangesIsDrawnAsItNowIs) {
  struct Case {
    const char* what;
    void (*change)(engine::Scene& scene, engine::WorldObject& box, engine::WorldObject& stand);
    glm::vec3 red;   // where the red box is now (none: a zero y)
    glm::vec3 gone;  // where it is no longer
    bool blue;       // recoloured blue where it was
  };
  const glm::vec3 top(0, 1, 0), moved(0, 1, -3), none(0, 0, 0);
  const std::vector<Case> cases = {
      {"moved", [](engine::Scene&, engine::WorldObject& box, engine::WorldObject&) {
         box.GetTransform().SetPosition({0, 0.5f, -3});
       }, moved, top, false},
      {"its parent moved", [](engine::Scene&, engine::WorldObject&, engine::WorldObject& stand) {
         stand.GetTransform().SetPosition({0, 0, -3});
       }, moved, top, false},
      {"recoloured in place", [](engine::Scene&, engine::WorldObject& box, engine::WorldObject&) {
         box.GetComponent<engine::MeshRenderer>()->GetMaterial()->color = {0.1f, 0.2f, 0.9f, 1};
       }, none, none, true},
      {"given another material", [](engine::Scene&, engine::WorldObject& box, engine::WorldObject&) {
         box.GetComponent<engine::MeshRenderer>()->SetMaterials({Material({0.1f, 0.2f, 0.9f, 1})});
       }, none, none, true},
      {"put away", [](engine::Scene&, engine::WorldObject& box, engine::WorldObject&) { box.SetActive(false); },
       none, top, false},
      {"its renderer switched off", [](engine::Scene&, engine::WorldObject& box, engine::WorldObject&) {
         box.GetComponent<engine::MeshRenderer>()->SetEnabled(false);
       }, none, top, false},
      {"destroyed", [](engine::Scene& scene, engine::WorldObject& box, engine::WorldObject&) { scene.Destroy(box); },
       none, top, false},
      {"its mesh swapped for a flat one", [](engine::Scene&, engine::WorldObject& box, engine::WorldObject&) {
         auto flat = std::make_shared<engine::Mesh>();
         flat->submeshes = {{{engine::Shape::Box, {0, -0.45f, 0}, {0, 0, 0}, {1, 0.1f, 1}}}};
         box.GetComponent<engine::MeshFilter>()->SetMesh(flat);
       }, none, top, false},
  };
  for (const Case& c : cases) {
    scene = std::make_unique<engine::Scene>();
    const glm::ivec2 size = window->DrawableSize();
    scene->GetScreen() = {static_cast<float>(size.x), static_cast<float>(size.y)};
    engine::Camera& camera = AddCamera({0, 12, -12}, {45, 0, 0});
    AddMesh("Ground", engine::Shape::Box, {0, -0.5f, 0}, {40, 1, 40}, {0.8f, 0.8f, 0.8f, 1});
    for (int i = 0; i < 12; ++i) {
      AddMesh("Row" + std::to_string(i), engine::Shape::Box, {i * 1.5f - 8.0f, 0.5f, 6}, {1, 1, 1}, {0.2f, 0.8f, 0.2f, 1});
    }
    engine::WorldObject& stand = scene->CreateObject("Stand");
    engine::WorldObject& box = AddMesh("Box", engine::Shape::Box, {0, 0.5f, 0}, {1, 1, 1}, {0.9f, 0.2f, 0.2f, 1});
    box.GetTransform().SetParent(&stand.GetTransform());
    for (int i = 0; i < 12; ++i) {
      AddMesh("More" + std::to_string(i), engine::Shape::Box, {i * 1.5f - 8.0f, 0.5f, 9}, {1, 1, 1}, {0.2f, 0.8f, 0.2f, 1});
    }
    scene->System<platform::gles3::Renderer>();
    scene->Begin();
    for (int i = 0; i < platform::gles3::kRestingFrames + 2; ++i) scene->Step(1.0f / 60.0f);
    auto at = [&](glm::vec3 p) { return Pixel(glm::vec2(camera.WorldToScreenPoint(p))); };
    const glm::vec3 before = at(top);
    ASSERT_GT(before.x, before.y + 0.3f) << c.what << ": the red box at rest";
    c.change(*scene, box, stand);
    scene->Step(1.0f / 60.0f);
    if (c.red.y != 0.0f) {
      const glm::vec3 now = at(c.red);
      EXPECT_GT(now.x, now.y + 0.3f) << c.what << ": red where it now is";
    }
    if (c.gone.y != 0.0f) {
      const glm::vec3 was = at(c.gone);
      EXPECT_LT(std::abs(was.x - was.y), 0.15f) << c.what << ": the ground where it was";
    }
    if (c.blue) {
      const glm::vec3 now = at(top);
      EXPECT_GT(now.z, now.x + 0.3f) << c.what << ": blue";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    scene->Shutdown();
  }
}

// Changes scattered through the instance buffer, more runs of changed blocks than a frame sends
// one by one: the span from the first to the last goes up, and every change is drawn.
TEST_F(RendererTest, ChangesScatteredThroughTheInstancesAreAllDrawn) {
  const glm::ivec2 size = window->DrawableSize();
  scene->GetScreen() = {static_cast<float>(size.x), static_cast<float>(size.y)};
  engine::Camera& camera = AddCamera({0, 12, -12}, {45, 0, 0});
  std::vector<engine::WorldObject*> boxes;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 10; ++column) {
      boxes.push_back(&AddMesh("Box", engine::Shape::Box, {column * 1.2f - 5.4f, 0.5f, row * 1.2f + 1.0f}, {1, 1, 1},
                               {0.9f, 0.2f, 0.2f, 1}));
    }
  }
  scene->System<platform::gles3::Renderer>();
  scene->Begin();
  for (int i = 0; i < platform::gles3::kRestingFrames + 2; ++i) scene->Step(1.0f / 60.0f);
  // Every tenth box, about every other block of the buffer, turns blue in place.
  for (std::size_t i = 0; i < boxes.size(); i += 10) {
    boxes[i]->GetComponent<engine::MeshRenderer>()->GetMaterial()->color = {0.1f, 0.2f, 0.9f, 1};
  }
  scene->Step(1.0f / 60.0f);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const glm::vec3 top = boxes[i]->GetTransform().Position() + glm::vec3(0, 0.5f, 0);
    const glm::vec3 c = Pixel(glm::vec2(camera.WorldToScreenPoint(top)));
    if (i % 10 == 0) {
      EXPECT_GT(c.z, c.x + 0.3f) << "box " << i << " blue";
    } else {
      EXPECT_GT(c.x, c.z + 0.3f) << "box " << i << " still red";
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, WithoutACameraTheFrameIsTheSky) {
  AddMesh("Box", engine::Shape::Box, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1});
  auto& renderer = scene->System<platform::gles3::Renderer>();
  scene->Begin();
  scene->Step(1.0f / 60.0f);
  // The box has neither a colour nor a shadow pass without a camera, which leaves the sky's single
  // draw.
  EXPECT_EQ(renderer.DrawCallsLastFrame(), 1);
  const glm::vec3 middle = Pixel({scene->GetScreen().width / 2, scene->GetScreen().height / 2});
  EXPECT_LT(glm::length(middle - renderer.GetLook().skyHorizon), 0.05f) << "a level view: the horizon mid-screen";
  scene->Shutdown();
}

// A scene's atmosphere (a town's season) reaches the frame: the renderer keeps its own until the
// scene sets one, takes each one set at the next frame, and keeps its shadow map's size.
TEST_F(RendererTest, TheScenesAtmosphereIsTakenUpAtTheNextFrame) {
  auto& renderer = scene->System<platform::gles3::Renderer>();
  scene->Begin();
  scene->Step(1.0f / 60.0f);
  const glm::vec3 middle(scene->GetScreen().width / 2, scene->GetScreen().height / 2, 0);
  EXPECT_EQ(renderer.GetLook().skyHorizon, engine::Atmosphere().skyHorizon) << "its own daylight";
  for (const glm::vec3 horizon : {glm::vec3(0.9f, 0.5f, 0.2f), glm::vec3(0.2f, 0.3f, 0.9f)}) {
    engine::Atmosphere autumn;
    autumn.skyHorizon = horizon;
    engine::SceneAtmosphere::Set(*scene, autumn);
    scene->Step(1.0f / 60.0f);
    EXPECT_EQ(renderer.GetLook().skyHorizon, horizon);
    EXPECT_EQ(renderer.GetLook().shadowResolution, 1024);
    EXPECT_LT(glm::length(Pixel(glm::vec2(middle)) - horizon), 0.05f) << "the horizon mid-screen in its colour";
  }
  scene->Shutdown();
}

}  // namespace
