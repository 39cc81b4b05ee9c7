/*
 * Populates a scene with renderers, trails and particles, turns it into batches and vertices
 * through Build, and checks what is drawn, in which pass, in what detail and by which material.
 * The fixture keeps one scene, camera, mesh bank, builder and draw list for the length of a test.
 * Build refills that same list, so a reference taken from an earlier call shows the newest result,
 * not a snapshot. The builder also carries knowledge from one build to the next, which the tests
 * of coming, going and resting objects depend on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Trail.h"
#include "platform/gles3/DrawList.h"
#include "platform/headless/FrameDriver.h"

namespace {

using platform::gles3::Batch;
using platform::gles3::DrawList;

// Sets the colour and leaves the rest at its defaults. The alpha picks the path through the
// builder: 1 lands in the opaque batches, 0.4 in the transparent ones, and 0 is not drawn.
engine::MaterialRef Material(const glm::vec4& color) {
  auto m = std::make_shared<engine::Material>();
  m->color = color;
  return m;
}

// Each submesh holds a single unit-sized part, raised by its index along y, so submesh 2 sits at y
// = 2. Each call makes a new mesh, so two calls with the same arguments still give separate
// geometry and separate batches.
engine::MeshRef MeshOf(int submeshes, engine::Shape shape = engine::Shape::Box) {
  auto m = std::make_shared<engine::Mesh>();
  for (int i = 0; i < submeshes; ++i) m->submeshes.push_back({{shape, {0, static_cast<float>(i), 0}, {0, 0, 0}, {1, 1, 1}}});
  return m;
}

/// A scene with a main camera at (0, 30, -30) looking down 45 degrees on the origin.
class DrawListTest : public ::testing::Test {
 protected:
  DrawListTest() {
    engine::WorldObject& cam = scene.CreateObject("Camera");
    cam.GetTransform().SetPosition({0, 30, -30});
    cam.GetTransform().SetEulerAngles({45, 0, 0});
    camera = &cam.AddComponent<engine::Camera>();
    camera->isMain = true;
    // A portrait screen, set before the scene begins.
    scene.GetScreen() = {540, 960};
  }

  // A null mesh and an empty material list are accepted, as the tests of undrawn and
  // default-material renderers need. The returned object can still be scaled, disabled or moved
  // afterwards, because nothing is gathered until Build.
  engine::WorldObject& Renderer(const std::string& name, engine::MeshRef mesh, std::vector<engine::MaterialRef> materials,
                                glm::vec3 position = {0, 0, 0}) {
    engine::WorldObject& o = scene.CreateObject(name);
    o.GetTransform().SetPosition(position);
    o.AddComponent<engine::MeshFilter>().SetMesh(std::move(mesh));
    o.AddComponent<engine::MeshRenderer>().SetMaterials(std::move(materials));
    return o;
  }

  /// `drawableHeight` 0: every mesh in full.
  const DrawList& Build(float drawableHeight = 0.0f) {
    // Begins the scene on the first build only; tests that step the scene themselves have begun it
    // already.
    if (!scene.HasBegun()) scene.Begin();
    builder.Build(scene, platform::gles3::FrameView::Of(*camera, drawableHeight), bank, list);
    return list;
  }

  /// The shadow batches' instances that rest, and those that move.
  static std::pair<int, int> RestingAndMoving(const DrawList& l) {
    // The flag belongs to the batch, so its whole instance count goes to one side. A resting and a
    // moving caster therefore have to be in different batches for these totals to be right.
    int resting = 0, moving = 0;
    for (const Batch& b : l.shadow) (b.resting ? resting : moving) += b.instanceCount;
    return {resting, moving};
  }

  // Counts things drawn rather than draw calls: ten boxes sharing one geometry are one batch but
  // ten instances.
  static int Instances(const std::vector<Batch>& batches) {
    int n = 0;
    for (const Batch& b : batches) n += b.instanceCount;
    return n;
  }

  // Declared first and so destroyed last: the camera pointer below refers to a component this
  // scene owns, and the builder and bank go before it.
  engine::Scene scene;
  engine::Camera* camera = nullptr;
  platform::gles3::MeshBank bank;
  platform::gles3::DrawListBuilder builder;
  DrawList list;
};

// Of the 40 meshes, 20 have one submesh and 20 have two, giving 20 + 40 = 60 opaque batches.
// Shadows draw a mesh whole, giving 40 more, and the sky makes 101 draws. Each mesh is used ten
// times, so the opaque instances come to 200 + 400 = 600.
TEST_F(DrawListTest, ATownOf400RenderersAnd40MeshesBatchesUnder150Draws) {
  std::vector<engine::MeshRef> meshes;
  for (int i = 0; i < 40; ++i) meshes.push_back(MeshOf(i % 2 == 0 ? 1 : 2));
  const auto red = Material({1, 0, 0, 1}), blue = Material({0, 0, 1, 1});
  int submeshInstances = 0;
  for (int i = 0; i < 400; ++i) {
    const int m = i % 40;
    // Lays the renderers on a 20 by 20 grid from -10 to 9 in x and z, all in the camera's view, so
    // that culling takes none from the count of 400. Two colours spread over each mesh show that
    // material does not split a batch.
    Renderer("R" + std::to_string(i), meshes[m], {i % 3 ? red : blue},
             {static_cast<float>(i % 20) - 10.0f, 0.0f, static_cast<float>(i / 20) - 10.0f});
    submeshInstances += m % 2 == 0 ? 1 : 2;
  }
  const DrawList& l = Build();
  EXPECT_EQ(l.opaque.size(), 60u) << "one batch per submesh geometry, whatever the materials";
  EXPECT_EQ(l.shadow.size(), 40u) << "one batch per mesh";
  EXPECT_TRUE(l.transparent.empty());
  EXPECT_EQ(Instances(l.opaque), submeshInstances);
  EXPECT_EQ(Instances(l.shadow), 400);
  EXPECT_EQ(l.drawnRenderers, 400);
  EXPECT_LE(l.opaque.size() + l.shadow.size() + 1, 150u) << "with the sky";
  for (const Batch& b : l.opaque) {
    // A batch is a range into the one shared instance array and must end inside it.
    ASSERT_LE(b.firstInstance + b.instanceCount, static_cast<int>(l.instances.size()));
    EXPECT_EQ(b.indices.count, 36);
  }
}

// With red and green on three submeshes, submesh 0 is red, 1 is green, and 2 has no slot of its
// own and takes green again.
TEST_F(DrawListTest, SubmeshIUsesMaterialSlotIAndTheLastPastTheEnd) {
  const auto red = Material({1, 0, 0, 1}), green = Material({0, 1, 0, 1});
  Renderer("Three", MeshOf(3), {red, green});
  Renderer("None", MeshOf(1), {});
  const DrawList& l = Build();
  ASSERT_EQ(l.opaque.size(), 4u);
  const glm::vec4 expected[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    // Batches 0 to 2 are read as the submeshes of the first renderer, so this also relies on
    // batches following the order of creation and of submeshes.
    EXPECT_EQ(l.instances[l.opaque[i].firstInstance].color, expected[i]) << "submesh " << i;
  }
  EXPECT_GT(l.instances[l.opaque[3].firstInstance].color.w, 0.99f) << "no materials: the default, opaque";
}

// The first half gives one renderer for each reason to draw nothing: inactive, disabled, alpha 0,
// null mesh, no filter. The second half adds to the same, already begun scene, so exact counts
// there also show that those five stay out.
TEST_F(DrawListTest, WhatIsNotDrawnAndWhereTheRestGoes) {
  const auto opaque = Material({1, 1, 1, 1});
  Renderer("Inactive", MeshOf(1), {opaque}).SetActive(false);
  Renderer("Disabled", MeshOf(1), {opaque}).GetComponent<engine::MeshRenderer>()->SetEnabled(false);
  Renderer("Invisible", MeshOf(1), {Material({1, 1, 1, 0})});
  Renderer("NoMesh", nullptr, {opaque});
  scene.CreateObject("NoFilter").AddComponent<engine::MeshRenderer>().SetMaterials({opaque});
  const DrawList& empty = Build();
  EXPECT_TRUE(empty.opaque.empty());
  EXPECT_TRUE(empty.transparent.empty());
  EXPECT_TRUE(empty.shadow.empty());

  Renderer("Glass", MeshOf(1, engine::Shape::Sphere), {Material({1, 1, 1, 0.4f})});
  Renderer("NoShadow", MeshOf(1, engine::Shape::Cone), {opaque}).GetComponent<engine::MeshRenderer>()->castShadows =
      false;
  // One negative scale axis reverses the triangle winding, so the wedge needs a batch marked as
  // mirrored, apart from the others.
  Renderer("Mirror", MeshOf(1, engine::Shape::Wedge), {opaque}).GetTransform().SetLocalScale({-1, 1, 1});
  // The camera stands at z = -30 and faces the origin, which puts z = -80 behind it. A caster out
  // of view can still throw a shadow into it, so it leaves the colour pass but not the shadow
  // pass.
  Renderer("Behind", MeshOf(1, engine::Shape::Cylinder), {opaque}, {0, 0, -80});
  const DrawList& l = Build();
  ASSERT_EQ(l.transparent.size(), 1u);
  EXPECT_EQ(l.transparent[0].indices.count, 80 * 3);
  ASSERT_EQ(l.opaque.size(), 2u) << "the cone and the mirrored wedge; the cylinder behind the camera is culled";
  EXPECT_FALSE(l.opaque[0].mirrored);
  EXPECT_TRUE(l.opaque[1].mirrored);
  EXPECT_EQ(l.drawnRenderers, 3);
  // Shadows: glass (alpha under one half) and the cone do not cast; the culled cylinder does.
  ASSERT_EQ(l.shadow.size(), 2u);
  EXPECT_TRUE(l.shadow[0].mirrored) << "the wedge";
  EXPECT_EQ(l.shadow[1].indices.count, 48 * 3) << "the cylinder";
  EXPECT_EQ(l.casterBoxes.size(), 2u);
  // The cylinder reaches z = -80.5 and the wedge only -0.5, so a minimum below -79 proves that the
  // culled caster is in the bounds.
  EXPECT_LT(l.casterBounds.min.z, -79.0f);
}

TEST_F(DrawListTest, FollowsObjectsThatComeAndGo) {
  const auto m = Material({1, 1, 1, 1});
  engine::WorldObject& first = Renderer("First", MeshOf(1), {m});
  EXPECT_EQ(Build().drawnRenderers, 1);
  Renderer("Second", MeshOf(1), {m});
  EXPECT_EQ(Build().drawnRenderers, 2);
  // The scene is stepped after the destroy and the builder told of the removal before the next
  // build. Additions need no such call: the second renderer above was found by Build alone.
  scene.Destroy(first);
  scene.Step(0.02f);
  builder.ObjectRemoved();
  EXPECT_EQ(Build().drawnRenderers, 1);
  engine::WorldObject& late = scene.CreateObject("Late");
  late.AddComponent<engine::MeshFilter>().SetMesh(MeshOf(1));
  // A filter without a renderer draws nothing, yet this build has now seen the object. The next
  // one must notice the component added since.
  EXPECT_EQ(Build().drawnRenderers, 1);
  late.AddComponent<engine::MeshRenderer>().SetMaterials({m});
  EXPECT_EQ(Build().drawnRenderers, 2) << "a component added to a known object";
}

TEST_F(DrawListTest, RoundPartsAFewPixelsAcrossAreDrawnCoarseInBothPasses) {
  // The camera is about 42 units away: a sphere of radius 0.1 is about 2 pixels across on a
  // 960-pixel-high drawable, one of radius 1 about 20.
  const auto m = Material({1, 1, 1, 1});
  // Scale is a diameter here, as the unit sphere has a radius of 0.5: 0.2 gives radius 0.1 and 2
  // gives radius 1.
  Renderer("Small", MeshOf(1, engine::Shape::Sphere), {m}).GetTransform().SetLocalScale({0.2f, 0.2f, 0.2f});
  Renderer("Big", MeshOf(1, engine::Shape::Sphere), {m}, {3, 0, 0}).GetTransform().SetLocalScale({2, 2, 2});
  struct Case {
    float drawableHeight;
    std::vector<int> colour;  // index counts of the colour batches (two meshes), smallest first
    const char* what;
  };
  for (const Case& c : std::vector<Case>{{960.0f, {20 * 3, 80 * 3}, "the small sphere coarse, the big one in full"},
                                         {96000.0f, {80 * 3, 80 * 3}, "a hundred times the pixels: both in full"},
                                         {0.0f, {80 * 3, 80 * 3}, "no drawable size: both in full"}}) {
    const DrawList& l = Build(c.drawableHeight);
    std::vector<int> colour, shadow;
    for (const Batch& b : l.opaque) colour.push_back(b.indices.count);
    for (const Batch& b : l.shadow) shadow.push_back(b.indices.count);
    // Sorted so that the comparison does not depend on the order of the batches.
    std::sort(colour.begin(), colour.end());
    std::sort(shadow.begin(), shadow.end());
    EXPECT_EQ(colour, c.colour) << c.what;
    EXPECT_EQ(shadow, c.colour) << c.what << ": the shadow pass draws the same detail";
    EXPECT_EQ(Instances(l.opaque), 2) << c.what;
  }
}

// With N for kRestingFrames, a caster counts as moving for its first N builds in one place and
// rests from build N + 1. Any move takes it out at once and starts the count again. The key names
// the resting set and is 0 while that set is empty.
TEST_F(DrawListTest, CastersThatKeepTheirPlaceRestAndNameTheirSet) {
  const auto m = Material({1, 1, 1, 1});
  Renderer("Still", MeshOf(1), {m});
  engine::WorldObject& mover = Renderer("Mover", MeshOf(1, engine::Shape::Cone), {m}, {2, 0, 0});
  for (int i = 0; i < platform::gles3::kRestingFrames; ++i) {
    EXPECT_EQ(RestingAndMoving(Build()), std::make_pair(0, 2)) << "build " << i;
    EXPECT_EQ(list.restingKey, 0u);
    EXPECT_TRUE(list.restingBounds.Empty());
  }
  EXPECT_EQ(RestingAndMoving(Build()), std::make_pair(2, 0)) << "at rest after kRestingFrames builds";
  const std::uint64_t both = list.restingKey;
  EXPECT_NE(both, 0u);
  EXPECT_EQ(list.restingBoxes.size(), 2u);
  Build();
  EXPECT_EQ(list.restingKey, both) << "the same set, the same key";

  mover.GetTransform().SetPosition({3, 0, 0});
  EXPECT_EQ(RestingAndMoving(Build()), std::make_pair(1, 1)) << "a caster that moves leaves the set";
  const std::uint64_t still = list.restingKey;
  EXPECT_NE(still, both);
  EXPECT_EQ(list.restingBoxes.size(), 1u);
  EXPECT_EQ(list.casterBoxes.size(), 2u) << "the fit still knows every caster";

  // An object that comes rebuilds the table: the resting casters keep their count.
  Renderer("Newcomer", MeshOf(1), {m}, {-2, 0, 0});
  // The newcomer's first build, and the mover's second in its new place; only the still one rests.
  Build();
  EXPECT_EQ(RestingAndMoving(list), std::make_pair(1, 2));
  EXPECT_EQ(list.restingKey, still);
  // N more builds are enough, since the build above was already the newcomer's first.
  for (int i = 0; i < platform::gles3::kRestingFrames; ++i) Build();
  EXPECT_EQ(RestingAndMoving(list), std::make_pair(3, 0));
  const std::uint64_t three = list.restingKey;

  // The same casters at rest, one of them elsewhere: another key.
  mover.GetTransform().SetPosition({2, 0, 0});
  // One pass more than the loop above: the first build here is the one that sees the move, and N
  // more must follow it.
  for (int i = 0; i <= platform::gles3::kRestingFrames; ++i) Build();
  EXPECT_EQ(RestingAndMoving(list), std::make_pair(3, 0));
  // The key covers where the casters stand as well as which they are; otherwise a shadow kept for
  // the old place would pass as current.
  EXPECT_NE(list.restingKey, three);
  mover.SetActive(false);
  Build();
  EXPECT_EQ(RestingAndMoving(list), std::make_pair(2, 0)) << "a caster put away leaves the set";
}

// Five steps of 0.1 leave points at x = 0 to 4, none older than the trail's time of 1. Four gaps
// of six vertices make 24.
TEST_F(DrawListTest, TrailsAreRibbonsThatFadeWithAge) {
  engine::WorldObject& runner = scene.CreateObject("Runner");
  auto& trail = runner.AddComponent<engine::Trail>();
  trail.time = 1.0f;
  trail.width = 0.5f;
  trail.color = {1, 0.5f, 0, 0.8f};
  scene.Begin();
  platform::FrameDriver driver(scene, 0.1f);
  for (int i = 0; i < 5; ++i) {
    runner.GetTransform().SetPosition({static_cast<float>(i), 0, 0});
    driver.Step();
  }
  ASSERT_EQ(trail.Points().size(), 5u);
  const DrawList& l = Build();
  ASSERT_EQ(l.trails.size(), 4u * 6u) << "two triangles between each pair of points";
  // Vertices run from the oldest point to the newest, so the front has faded most and the back
  // still has nearly the full alpha of 0.8.
  const float oldest = l.trails.front().color.w, newest = l.trails.back().color.w;
  EXPECT_NEAR(newest, 0.8f, 1e-4f);
  EXPECT_LT(oldest, newest);
  // The ribbon is across the path, half the width each side.
  const glm::vec3 across = l.trails.back().position - glm::vec3(4, 0, 0);
  EXPECT_NEAR(glm::length(across), 0.25f, 1e-4f);
  EXPECT_NEAR(across.x, 0.0f, 1e-4f);
}

// A rate of 0 leaves only the bursts, 30 and 10. Ten steps of 0.05 take half a second, well within
// the lifetime of 5, so all 40 are alive and fill six vertices each: 180 alpha, then 60 additive.
TEST_F(DrawListTest, ParticlesAlphaFarToNearThenAdditive) {
  engine::WorldObject& a = scene.CreateObject("Alpha");
  auto& alpha = a.AddComponent<engine::ParticleEffect>();
  alpha.rate = 0.0f;
  alpha.burst = 30;
  alpha.spread = 180.0f;
  alpha.startSpeed = 5.0f;
  alpha.lifetime = 5.0f;
  engine::WorldObject& b = scene.CreateObject("Glow");
  auto& glow = b.AddComponent<engine::ParticleEffect>();
  glow.rate = 0.0f;
  glow.burst = 10;
  glow.lifetime = 5.0f;
  glow.blend = engine::ParticleBlend::Additive;
  scene.Begin();
  alpha.Play();
  glow.Play();
  platform::FrameDriver driver(scene, 0.05f);
  driver.Step(10);
  const DrawList& l = Build();
  ASSERT_EQ(l.additiveFirst, 30u * 6u);
  ASSERT_EQ(l.particles.size(), 40u * 6u);
  const glm::vec3 forward = camera->GetTransform().Forward(), eye = camera->GetTransform().Position();
  // Only the alpha quads are compared, each with the one before it. Adding light gives the same
  // sum in any order, so additive quads need no sorting.
  for (std::size_t q = 6; q < l.additiveFirst; q += 6) {
    // Vertices 0 and 2 of a quad are opposite corners, so their midpoint is its centre. Depth is
    // measured along the camera's forward axis, with a small allowance for rounding.
    const glm::vec3 before = (l.particles[q - 6].position + l.particles[q - 4].position) * 0.5f;
    const glm::vec3 after = (l.particles[q].position + l.particles[q + 2].position) * 0.5f;
    EXPECT_GE(glm::dot(before - eye, forward) + 1e-3f, glm::dot(after - eye, forward)) << "quad " << q / 6;
  }
}

}  // namespace
